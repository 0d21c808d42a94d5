#pragma once

#include <future>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "support/loopback_server.hpp"

namespace client::testing {

// A LoopbackServer on a thread of its own, for tests whose thread runs another event loop (Qt's).
// The server is touched only on its thread: `call` runs a function with it there and returns
// what the function returns.
class LoopbackServerThread {
 public:
  LoopbackServerThread() : server_(io_), address_(server_.address()) {
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LoopbackServerThread();
  LoopbackServerThread(const LoopbackServerThread&) = delete;
  LoopbackServerThread& operator=(const LoopbackServerThread&) = delete;

  // As HOST spells it.
  const std::string& address() const { return address_; }

  template <class Function>
  auto call(Function function) {
    using Result = decltype(function(std::declval<LoopbackServer&>()));
    std::packaged_task<Result()> task(
        [this, function = std::move(function)]() mutable { return function(server_); });
    auto result = task.get_future();
    boost::asio::post(io_, std::move(task));
    return result.get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
      io_.get_executor()};
  LoopbackServer server_;
  std::string address_;
  std::thread thread_;
};

inline LoopbackServerThread::~LoopbackServerThread() {
  call([](LoopbackServer& server) { server.close(); });
  work_.reset();
  io_.stop();
  thread_.join();
}

}  // namespace client::testing
