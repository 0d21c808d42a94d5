#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "app/connection_subscription.hpp"

namespace client::app {
namespace {

namespace asio = boost::asio;

core::ConnEvent numbered(std::int64_t n) {
  protocol::server::NewMessage message;
  message.id = n;
  return core::conn_event::Packet{std::move(message)};
}

std::int64_t number(const core::ConnEvent& event) {
  return std::get<protocol::server::NewMessage>(std::get<core::conn_event::Packet>(event).packet)
      .id;
}

// The pump over a channel the test fills, on an io_context the test turns by hand: every step
// is run to the end before anything is checked, so no timing decides an outcome.
class PumpTest : public ::testing::Test {
 protected:
  PumpTest() : events(std::make_shared<net::EventChannel>(io, net::event_channel_capacity)) {}

  void start() {
    stop = start_pump(io.get_executor(), events, [this](EventGroups groups, auto done) {
      auto& batch = batches.emplace_back();
      for (auto& group : groups)
        std::move(group.begin(), group.end(), std::back_inserter(batch));
      this->done = std::move(done);
    });
  }
  void settle() {
    io.restart();  // after running out of work the context stays stopped until restarted
    while (io.poll() > 0) {
    }
  }
  // Events 0, 1, ... in order, in groups of `group`: the first fill the channel, the rest wait
  // as blocked senders.
  void send(std::int64_t from, std::int64_t to, std::int64_t group = 1) {
    for (auto n = from; n < to; n += group) {
      net::EventGroup events_of_group;
      for (auto k = n; k < std::min(n + group, to); ++k)
        events_of_group.push_back(numbered(k));
      if (!events->try_send(boost::system::error_code{}, std::move(events_of_group))) {
        events->async_send(boost::system::error_code{}, std::move(events_of_group), [](auto) {});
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
  std::shared_ptr<net::EventChannel> events;
  std::vector<std::vector<core::ConnEvent>> batches;
  std::function<void()> done;
  std::function<void()> stop;
};

TEST_F(PumpTest, BatchesKeepOrderAndLoseNothingAcrossTheBound) {
  const auto bound = static_cast<std::int64_t>(max_event_batch);
  // Groups of one meet the bound exactly; groups of 50 pass it by less than a group.
  for (const std::int64_t group : {1, 50}) {
    SCOPED_TRACE(group);
    batches.clear();
    const auto total = 2 * bound + 150;
    events = std::make_shared<net::EventChannel>(io, 2 * net::event_channel_capacity * 10);
    send(0, total, group);
    start();
    std::vector<std::int64_t> all;
    for (int round = 0; round < 4 && all.size() < static_cast<std::size_t>(total); ++round) {
      settle();
      ASSERT_EQ(batches.size(), static_cast<std::size_t>(round) + 1);
      const auto batch = numbers(batches.size() - 1);
      EXPECT_LT(batch.size(), static_cast<std::size_t>(bound + group));
      all.insert(all.end(), batch.begin(), batch.end());
      done();
    }
    EXPECT_EQ(all, range(0, total));
    if (group == 1) {
      EXPECT_EQ(numbers(0).size(), static_cast<std::size_t>(bound));
    }
    stop();
    settle();
  }
}

// The next batch is taken only once the last was handled: meanwhile the channel fills up and
// the connection task would wait.
TEST_F(PumpTest, NothingMoreIsTakenBeforeTheBatchIsHandled) {
  start();
  send(0, 1);
  settle();
  ASSERT_EQ(batches.size(), 1u);
  send(1, 1 + static_cast<std::int64_t>(net::event_channel_capacity));
  settle();
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_FALSE(
      events->try_send(boost::system::error_code{}, net::EventGroup{numbered(-1)}));  // full
  done();
  settle();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(numbers(1), range(1, 1 + static_cast<std::int64_t>(net::event_channel_capacity)));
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
