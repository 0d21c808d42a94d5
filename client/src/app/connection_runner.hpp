#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "conn_event.hpp"

namespace client::runtime {

// Runs the connection subscription: at most one connection task, identified by its token.
// Events reach `deliver` on the worker threads one at a time; the next one is taken from the
// task's event channel only after `done` was called for the previous, so a busy interface
// holds the task back instead of piling events up.
class ConnectionRunner {
 public:
  // `generation` tells which task an event came from (see generation()).
  using Deliver =
      std::function<void(std::uint64_t generation, ConnEvent event, std::function<void()> done)>;

  ConnectionRunner(boost::asio::any_io_executor executor, Deliver deliver);
  ~ConnectionRunner();
  ConnectionRunner(const ConnectionRunner&) = delete;
  ConnectionRunner& operator=(const ConnectionRunner&) = delete;

  // Keeps the task for this token running, starts it, or stops it (nothing: no connection).
  // `host` is the chat server's address for a task that starts.
  void ensure(const std::optional<std::string>& token, const std::string& host);

  const std::optional<std::string>& token() const { return token_; }

  // Changes whenever a task starts or stops: an event whose generation differs belongs to a
  // subscription that has been dropped, and is dropped with it.
  std::uint64_t generation() const { return generation_; }

 private:
  struct Running;
  void stop();

  boost::asio::any_io_executor executor_;
  Deliver deliver_;
  std::optional<std::string> token_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<Running> running_;
};

}  // namespace client::runtime
