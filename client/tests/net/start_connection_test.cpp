// net::start_connection stopped in the middle of a burst: the task ends (its socket closes), no
// event is applied after the stop, and nothing is left running on its executor.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "net/event_handoff.hpp"
#include "support/loopback_server_thread.hpp"
#include "support/recording_console.hpp"

namespace client::net {
namespace {

using namespace std::chrono_literals;

// Batches as they are handed over, taken by the test's thread (the GUI thread's part).
class HandedOver {
 public:
  void push(std::function<bool()> steps, std::function<void()> done) {
    std::lock_guard lock(mutex_);
    batches_.push_back({std::move(steps), std::move(done)});
  }

  // Takes every step of the batches handed over so far; returns how many batches there were.
  std::size_t take_all() {
    std::deque<Batch> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(batches_);
    }
    for (auto& batch : taken) {
      while (batch.steps()) {
      }
      batch.done();
    }
    return taken.size();
  }

 private:
  struct Batch {
    std::function<bool()> steps;
    std::function<void()> done;
  };
  std::mutex mutex_;
  std::deque<Batch> batches_;
};

// Runs `io` on a thread of its own until let go; stops it at the latest when it goes, so a
// failing test still ends.
class Runner {
 public:
  explicit Runner(boost::asio::io_context& io)
      : io_(io),
        guard_(io.get_executor()),
        running_(std::async(std::launch::async, [&io] { io.run(); })) {}
  ~Runner() { io_.stop(); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Whether the thread ends within `limit` once nothing holds it.
  bool let_go_and_wait(std::chrono::seconds limit) {
    guard_.reset();
    return running_.wait_for(limit) == std::future_status::ready;
  }

 private:
  boost::asio::io_context& io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::future<void> running_;
};

TEST(StartConnection, StoppedMidBurstTheTaskEndsNothingMoreIsAppliedAndNoWorkIsLeft) {
  testing::LoopbackServerThread server;
  server.call([](testing::LoopbackServer& chat) {
    chat.accept();
    chat.start_reading();
    std::string lines;
    for (int i = 0; i < 1000; ++i)
      lines += R"({"new_message":{"id":1,"user":{"name":"ann"},"channel_id":1,)"
               R"("timestamp":"2024-01-01T12:00:00.000","content":"burst"}})"
               "\n";
    chat.start_flood(lines);  // until the client goes
  });

  boost::asio::io_context io;
  testing::RecordingConsole console;
  HandedOver handed_over;
  std::size_t applied = 0;               // on this thread only
  std::optional<core::ConnEvent> ready;  // holds the packet sender: without one the task ends
  auto stop = start_connection(
      io.get_executor(), server.address(), "token", console,
      [&](core::ConnEvent event) {
        if (!ready) ready = std::move(event);
        ++applied;
      },
      [&](std::function<bool()> steps, std::function<void()> done) {
        handed_over.push(std::move(steps), std::move(done));
      });
  // As the app's worker thread: kept running until the test lets it go.
  Runner runner(io);

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (applied < 5000 && std::chrono::steady_clock::now() < deadline) {
    handed_over.take_all();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(applied, 5000u) << "the burst did not arrive";

  stop();
  const std::size_t at_stop = applied;
  // Batches already handed over, and any the pump was handing over just then, apply nothing.
  for (int round = 0; round < 50; ++round) {
    handed_over.take_all();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(applied, at_stop);

  // The task has closed its socket; once let go, the thread ends, since nothing of the
  // connection is left to run on it.
  bool closed = false;
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       !closed && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
    closed = server.call([](testing::LoopbackServer& chat) { return chat.client_closed(); });
  EXPECT_TRUE(closed) << "the task's socket is still open";
  EXPECT_TRUE(runner.let_go_and_wait(10s))
      << "work is left on the connection's thread after the stop";
  handed_over.take_all();
  EXPECT_EQ(applied, at_stop);
}

}  // namespace
}  // namespace client::net
