#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/queued_console.hpp"
#include "support/core_probes.hpp"

namespace client::core {
namespace {

using Stream = QueuedConsole::Stream;

// A terminal that takes nothing until it is opened: what it is given waits in the console.
class BlockedSink {
 public:
  QueuedConsole::Sink sink() {
    return [this](Stream stream, std::string_view text) {
      std::unique_lock lock(mutex_);
      ++calls_;
      called_.notify_all();
      opened_.wait(lock, [&] { return open_; });
      written_ += (stream == Stream::Out ? "out:" : "err:") + std::string(text);
    };
  }
  void wait_for_first_call() {
    std::unique_lock lock(mutex_);
    called_.wait(lock, [&] { return calls_ > 0; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  std::string written() const {
    const std::lock_guard lock(mutex_);
    return written_;
  }
  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable called_, opened_;
  bool open_ = false;
  int calls_ = 0;
  std::string written_;
};

TEST(QueuedConsole, AStuckTerminalHoldsUpNoWriterAndLosesNothing) {
  BlockedSink terminal;
  QueuedConsole console(terminal.sink());
  console.out("first");
  terminal.wait_for_first_call();  // the writer is now stuck in the terminal
  // Thousands of lines from the interface while the terminal takes nothing: each is taken at
  // once, and they wait in the console.
  for (int i = 0; i < 5000; ++i) {
    if (i % 2 == 0)
      console.err("e" + std::to_string(i));
    else
      console.out("o" + std::to_string(i));
  }
  console.err("last");
  std::size_t waiting = 0;
  std::string expected_rest;
  for (int i = 0; i < 5000; ++i) {
    const auto line = (i % 2 == 0 ? "e" : "o") + std::to_string(i);
    waiting += line.size() + 1;
  }
  EXPECT_EQ(QueuedConsoleProbe::backlog(console), waiting + 6 + 5);  // "first" too, being written
  EXPECT_EQ(terminal.calls(), 1);

  terminal.open();
  console.flush();
  EXPECT_EQ(QueuedConsoleProbe::backlog(console), 0u);
  EXPECT_EQ(QueuedConsoleProbe::left_out(console), 0u);
  // In order, streams interleaved as taken.
  std::string expected = "out:first\n";
  for (int i = 0; i < 5000; ++i)
    expected += (i % 2 == 0 ? "err:e" : "out:o") + std::to_string(i) + "\n";
  expected += "err:last\n";
  EXPECT_EQ(terminal.written(), expected);
}

// One write per run of lines for one stream, not one per line.
TEST(QueuedConsole, WritesWhatWaitsInBulk) {
  BlockedSink terminal;
  QueuedConsole console(terminal.sink());
  console.out("first");
  terminal.wait_for_first_call();
  for (int i = 0; i < 1000; ++i)
    console.err("member " + std::to_string(i));
  console.out("after");
  terminal.open();
  console.flush();
  EXPECT_EQ(terminal.calls(), 3);  // "first", the 1 000 lines, "after"
}

struct OverflowCase {
  const char* name;
  std::size_t max_backlog;
  int lines;          // "lineN", six or seven bytes with the line feed, while stuck
  std::string after;  // written once the terminal is open again
  std::string expected;
};

TEST(QueuedConsole, ABacklogBeyondItsBoundLeavesLinesOutAndSaysHowMany) {
  const OverflowCase cases[] = {
      {"all fit", 100, 3, "next", "out:held\nout:line0\nline1\nline2\nout:next\n"},
      // "held" (5) + 6 + 6 + 6 = 23 of 24: the fourth and fifth are left out.
      {"some left out", 24, 5, "next",
       "out:held\nout:line0\nline1\nline2\n"
       "err:[2 console lines left out: the console did not keep up]\n"
       "out:next\n"},
  };
  for (const auto& c : cases) {
    BlockedSink terminal;
    QueuedConsole console(terminal.sink(), c.max_backlog);
    console.out("held");
    terminal.wait_for_first_call();
    for (int i = 0; i < c.lines; ++i)
      console.out("line" + std::to_string(i));
    EXPECT_LE(QueuedConsoleProbe::backlog(console), c.max_backlog) << c.name;
    terminal.open();
    console.flush();
    console.out(c.after);
    console.flush();
    EXPECT_EQ(terminal.written(), c.expected) << c.name;
  }
}

TEST(QueuedConsole, EndingWritesWhatWaits) {
  std::string written;
  {
    QueuedConsole console([&](Stream, std::string_view text) { written += text; });
    for (int i = 0; i < 100; ++i)
      console.out(std::to_string(i));
  }
  std::string expected;
  for (int i = 0; i < 100; ++i)
    expected += std::to_string(i) + "\n";
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace client::core
