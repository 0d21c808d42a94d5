// The hand-off of connection events: the byte bound, the pump, and a batch stepped through in
// turns, each turned by hand so that no timing decides an outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "net/event_handoff.hpp"
#include "runtime/gui_schedule.hpp"

namespace client::net {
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

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (auto n = from; n < to; ++n)
    out.push_back(n);
  return out;
}

void settle(asio::io_context& io) {
  io.restart();  // after running out of work the context stays stopped until restarted
  while (io.poll() > 0) {
  }
}

TEST(HeldBytes, AGroupWaitsUntilItFitsOrNothingIsHeld) {
  asio::io_context io;
  HeldBytes held(io.get_executor(), 100);
  std::vector<std::size_t> acquired;
  const auto acquire = [&](std::size_t bytes) {
    asio::co_spawn(
        io,
        [&, bytes]() -> asio::awaitable<void> {
          const bool open = co_await held.acquire(bytes);
          if (open) acquired.push_back(bytes);
        },
        asio::detached);
    settle(io);
  };
  acquire(60);
  acquire(40);  // exactly at the limit
  EXPECT_EQ(acquired, (std::vector<std::size_t>{60, 40}));
  acquire(1);  // waits: the limit is reached
  EXPECT_EQ(acquired.size(), 2u);
  held.release(60);
  settle(io);
  EXPECT_EQ(acquired.size(), 3u);
  held.release(41);
  settle(io);
  EXPECT_EQ(held.held(), 0u);
  acquire(500);  // larger than the limit: goes when nothing else is held
  EXPECT_EQ(acquired.back(), 500u);
  acquire(0);  // an event of no line (ready, closed) is never held back
  EXPECT_EQ(acquired.back(), 0u);
  acquire(10);
  EXPECT_EQ(acquired.back(), 0u);
  held.close();  // nobody applies events any more: the waiting sender is let go, empty-handed
  settle(io);
  EXPECT_EQ(acquired.back(), 0u);
}

// The pump over a link the test fills.
class PumpTest : public ::testing::Test {
 protected:
  void start() {
    stop = start_pump(io.get_executor(), link, [this](EventGroups groups, auto done) {
      auto& batch = batches.emplace_back();
      for (auto& group : groups)
        std::move(group.events.begin(), group.events.end(), std::back_inserter(batch));
      this->done = std::move(done);
    });
  }
  // Events from, ... to - 1 in order, in groups of `group` of `bytes` each, straight into the
  // channel (whoever sends bytes has acquired them): the first fill it, the rest wait as
  // blocked senders.
  void send(std::int64_t from, std::int64_t to, std::int64_t group = 1, std::size_t bytes = 0) {
    for (auto n = from; n < to; n += group) {
      EventGroup next{.events = {}, .bytes = bytes};
      for (auto k = n; k < std::min(n + group, to); ++k)
        next.events.push_back(numbered(k));
      if (!link->channel.try_send(boost::system::error_code{}, std::move(next))) {
        link->channel.async_send(boost::system::error_code{}, std::move(next), [](auto) {});
      }
    }
  }
  std::vector<std::int64_t> numbers(std::size_t batch) const {
    std::vector<std::int64_t> out;
    for (const auto& event : batches.at(batch))
      out.push_back(number(event));
    return out;
  }

  asio::io_context io;
  HandoffLimits limits;
  std::shared_ptr<EventLink> link = std::make_shared<EventLink>(io.get_executor(), limits);
  std::vector<std::vector<core::ConnEvent>> batches;
  std::function<void()> done;
  std::function<void()> stop;
};

TEST_F(PumpTest, BatchesKeepOrderAndLoseNothingAcrossTheBound) {
  const auto bound = static_cast<std::int64_t>(limits.batch_events);
  // Groups of one meet the bound exactly; groups of 50 pass it by less than a group.
  for (const std::int64_t group : {1, 50}) {
    SCOPED_TRACE(group);
    batches.clear();
    const auto total = 2 * bound + 150;
    auto roomy = limits;
    roomy.channel_groups = 2 * limits.channel_groups * 10;
    link = std::make_shared<EventLink>(io.get_executor(), roomy);
    send(0, total, group);
    start();
    std::vector<std::int64_t> all;
    for (int round = 0; round < 4 && all.size() < static_cast<std::size_t>(total); ++round) {
      settle(io);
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
    settle(io);
  }
}

// The next batch is taken only once the last was applied: meanwhile the channel fills up and the
// connection task would wait. Applying a batch frees the bytes of all its groups.
TEST_F(PumpTest, NothingMoreIsTakenBeforeTheBatchIsApplied) {
  const auto capacity = static_cast<std::int64_t>(limits.channel_groups);
  const std::size_t bytes = 7 + 5 * limits.channel_groups;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { co_await link->held.acquire(bytes); }, asio::detached);
  settle(io);
  start();
  send(0, 1, 1, 7);
  settle(io);
  ASSERT_EQ(batches.size(), 1u);
  send(1, 1 + capacity, 1, 5);
  settle(io);
  EXPECT_EQ(batches.size(), 1u);
  EXPECT_FALSE(link->channel.try_send(boost::system::error_code{},
                                      EventGroup{.events = {numbered(-1)}}));  // full
  done();
  settle(io);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(numbers(1), range(1, 1 + capacity));
  EXPECT_EQ(link->held.held(), bytes - 7);
  done();
  EXPECT_EQ(link->held.held(), 0u);
}

// A stopped pump hands nothing more on, even with events still waiting; a late "done" (the
// GUI thread finishing a batch after the stop, or after the link is gone) is harmless.
TEST_F(PumpTest, AStoppedPumpDeliversNothingMore) {
  send(0, 10);
  start();
  settle(io);
  ASSERT_EQ(batches.size(), 1u);
  send(10, 20);
  stop();
  done();
  settle(io);
  EXPECT_EQ(batches.size(), 1u);
  link.reset();
  stop = nullptr;
  settle(io);
  done();
}

// A batch stepped through and applied in turns as the app wires them, on a fake GUI thread:
// posted work waits in a queue the test runs, turn by turn. With no time to spend, each turn
// applies one clock stride of events.
struct FakeGuiThread {
  std::deque<std::function<void()>> queue;
  std::vector<std::int64_t> applied;

  runtime::Post post() {
    return [this](std::function<void()> work) { queue.push_back(std::move(work)); };
  }
  ApplyEvent apply() {
    return [this](core::ConnEvent event) { applied.push_back(number(event)); };
  }
  bool turn() {
    if (queue.empty()) return false;
    auto work = std::move(queue.front());
    queue.pop_front();
    work();
    return true;
  }
};

EventGroups groups_of(std::vector<std::vector<std::int64_t>> numbers) {
  EventGroups groups;
  for (const auto& group : numbers) {
    auto& next = groups.emplace_back();
    for (auto n : group)
      next.events.push_back(numbered(n));
  }
  return groups;
}

// With no time budget a turn ends at each look at the clock: every `stride` events.
DeliverEvents applier_with_stride(FakeGuiThread& gui, std::size_t stride,
                                  std::shared_ptr<const bool> live) {
  runtime::GuiTiming timing;
  timing.turn_budget = std::chrono::milliseconds{0};
  timing.clock_stride = stride;
  return [&gui, timing, live](EventGroups groups, std::function<void()> done) {
    runtime::apply_in_turns(gui.post(), timing, step_through(std::move(groups), gui.apply(), live),
                            std::move(done));
  };
}

TEST(ApplyInTurns, ABatchIsAppliedInOrderOverTurnsAndDoneFollowsItsLastEvent) {
  FakeGuiThread gui;
  const auto deliver = applier_with_stride(gui, 4, std::make_shared<bool>(true));
  int done = 0;
  deliver(groups_of({{0, 1, 2}, {}, {3, 4, 5, 6, 7, 8}, {9}}), [&] { ++done; });

  std::vector<std::size_t> per_turn;
  while (true) {
    const auto before = gui.applied.size();
    if (!gui.turn()) break;
    per_turn.push_back(gui.applied.size() - before);
    if (gui.applied.size() < 10) {
      EXPECT_EQ(done, 0) << "done before the batch's last event";
    }
  }
  EXPECT_EQ(gui.applied, range(0, 10));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(per_turn, (std::vector<std::size_t>{4, 4, 2}));
}

TEST(ApplyInTurns, AfterTheStopNothingMoreIsAppliedButTheBatchIsStillDone) {
  FakeGuiThread gui;
  auto live = std::make_shared<bool>(true);
  const auto deliver = applier_with_stride(gui, 2, live);
  int done = 0;
  deliver(groups_of({{0, 1, 2, 3, 4, 5}}), [&] { ++done; });
  ASSERT_TRUE(gui.turn());
  *live = false;
  while (gui.turn()) {
  }
  EXPECT_EQ(gui.applied, range(0, 2));
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace client::net
