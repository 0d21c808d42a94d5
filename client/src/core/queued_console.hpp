#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/console.hpp"

namespace client::core {

// A console whose lines are written by a thread of its own: taking a line costs a copy and never
// waits on the terminal, so a slow or stuck console never holds up the window or the connection.
// The writer takes everything that waits at once and writes each run of lines for one stream in
// one call. Lines are written in the order they were taken, both streams together. What waits
// is bounded: a line that would take the backlog beyond `max_backlog` bytes is left out, and once
// the writer catches up one line on standard error says how many were.
class QueuedConsole final : public Console {
 public:
  enum class Stream { Out, Err };
  // Writes `text`, whole lines each ended by a line feed, to `stream`; may take its time.
  using Sink = std::function<void(Stream, std::string_view text)>;

  static constexpr std::size_t default_max_backlog = std::size_t{64} << 20;

  explicit QueuedConsole(Sink sink, std::size_t max_backlog = default_max_backlog);
  // Writes what waits, then ends its thread.
  ~QueuedConsole() override;
  QueuedConsole(const QueuedConsole&) = delete;
  QueuedConsole& operator=(const QueuedConsole&) = delete;

  void out(std::string_view line) override { take(Stream::Out, line); }
  void err(std::string_view line) override { take(Stream::Err, line); }
  void flush() override;

 private:
  friend struct QueuedConsoleProbe;  // reads the accounting below

  // Bytes taken and not yet written (those being written included).
  std::size_t backlog() const;
  // Lines left out so far.
  std::size_t left_out() const;

  struct Run {
    Stream stream;
    std::string text;
  };
  void take(Stream stream, std::string_view line);
  void append(Stream stream, std::string_view line);
  void write_all();

  Sink sink_;
  std::size_t max_backlog_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;     // the writer: lines or the end
  std::condition_variable written_;  // flush: the backlog is empty
  std::vector<Run> waiting_;
  std::size_t backlog_ = 0;
  std::size_t left_out_ = 0;         // in all
  std::size_t left_out_unsaid_ = 0;  // not yet reported
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace client::core
