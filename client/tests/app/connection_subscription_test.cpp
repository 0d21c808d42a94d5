#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <vector>

#include "connection_subscription.hpp"

namespace client::app {
namespace {

namespace asio = boost::asio;

ConnEvent numbered(std::int64_t n) {
  protocol::server::NewMessage message;
  message.id = n;
  return conn_event::Packet{std::move(message)};
}

std::int64_t number(const ConnEvent& event) {
  return std::get<protocol::server::NewMessage>(std::get<conn_event::Packet>(event).packet).id;
}

// The pump over a channel the test fills, on an io_context the test turns by hand: every step
// is run to the end before anything is checked, so no timing decides an outcome.
class PumpTest : public ::testing::Test {
 protected:
  PumpTest() : events(std::make_shared<EventChannel>(io, event_channel_capacity)) {}

  void start() {
    stop = start_pump(io.get_executor(), events, [this](std::vector<ConnEvent> batch, auto done) {
      batches.push_back(std::move(batch));
      this->done = std::move(done);
    });
  }
  void settle() {
    while (io.poll() > 0) {
    }
  }
  // Events 0, 1, ... in order: the first fill the channel, the rest wait as blocked senders.
  void send(std::int64_t from, std::int64_t to) {
    for (auto n = from; n < to; ++n) {
      if (!events->try_send(boost::system::error_code{}, numbered(n))) {
        events->async_send(boost::system::error_code{}, numbered(n), [](auto) {});
      }
    }
  }
  std::vector<std::int64_t> numbers(std::size_t batch) const {
    std::vector<std::int64_t> out;
    for (const auto& event : batches.at(batch))
      out.push_back(number(event));
    return out;
  }
  static std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (auto n = from; n < to; ++n)
      out.push_back(n);
    return out;
  }

  asio::io_context io;
  std::shared_ptr<EventChannel> events;
  std::vector<std::vector<ConnEvent>> batches;
  std::function<void()> done;
  std::function<void()> stop;
};

TEST_F(PumpTest, BatchesKeepOrderAndLoseNothingAcrossTheBound) {
  const auto total = static_cast<std::int64_t>(max_event_batch) + 150;
  send(0, total);
  start();
  settle();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(numbers(0), range(0, static_cast<std::int64_t>(max_event_batch)));
  done();
  settle();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(numbers(1), range(static_cast<std::int64_t>(max_event_batch), total));
}

// The next batch is taken only once the last was handled: meanwhile the channel fills up and
// the connection task would wait.
TEST_F(PumpTest, NothingMoreIsTakenBeforeTheBatchIsHandled) {
  start();
  send(0, 1);
  settle();
  ASSERT_EQ(batches.size(), 1u);
  send(1, 1 + static_cast<std::int64_t>(event_channel_capacity));
  settle();
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_FALSE(events->try_send(boost::system::error_code{}, numbered(-1)));  // full
  done();
  settle();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(numbers(1), range(1, 1 + static_cast<std::int64_t>(event_channel_capacity)));
}

// A stopped subscription hands nothing more on, even with events still waiting.
TEST_F(PumpTest, AStoppedPumpDeliversNothingMore) {
  send(0, 10);
  start();
  settle();
  ASSERT_EQ(batches.size(), 1u);
  send(10, 20);
  stop();
  done();
  settle();
  EXPECT_EQ(batches.size(), 1u);
}

}  // namespace
}  // namespace client::app
