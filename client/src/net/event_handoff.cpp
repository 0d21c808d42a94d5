#include "net/event_handoff.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/connection.hpp"

namespace client::net {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
}  // namespace

HeldBytes::HeldBytes(const asio::any_io_executor& executor, std::size_t limit)
    : limit_(limit), released_(executor, 1) {}

asio::awaitable<bool> HeldBytes::acquire(std::size_t bytes) {
  for (;;) {
    // Only the task acquires, so what it sees can only shrink before it adds.
    const auto now = held_.load();
    if (now == 0 || bytes <= limit_ - std::min(now, limit_)) {
      held_ += bytes;
      co_return true;
    }
    // A release between the look above and this wait leaves its wake-up in the slot.
    auto [closed] = co_await released_.async_receive(use_tuple);
    if (closed) co_return false;
  }
}

void HeldBytes::release(std::size_t bytes) {
  held_ -= bytes;
  released_.try_send(error_code{});
}

void HeldBytes::close() {
  released_.close();
}

EventLink::EventLink(const asio::any_io_executor& executor, const HandoffLimits& limits)
    : limits(limits), channel(executor, limits.channel_groups), held(executor, limits.held_bytes) {}

asio::awaitable<void> EventLink::send(EventGroup group) {
  // (Awaited into a variable: GCC 12 mis-destroys a frame that awaits inside an `if`.)
  const bool open = co_await held.acquire(group.bytes);
  if (!open) co_return;
  // With room in the channel the group goes in at once, without suspending the task; a failed
  // try_send moves nothing, so the group is still whole for the wait.
  if (channel.try_send(error_code{}, std::move(group))) co_return;
  co_await channel.async_send(error_code{}, std::move(group), use_tuple);
}

asio::awaitable<void> EventLink::send(core::ConnEvent event) {
  EventGroup group;
  group.events.push_back(std::move(event));
  co_await send(std::move(group));
}

void EventLink::close() {
  channel.close();
  held.close();
}

namespace {

using Ack = asio::experimental::concurrent_channel<void(error_code)>;

// Waits for a group, takes the groups already waiting with it, and hands them on as one batch;
// the next wait starts only once the batch was applied.
asio::awaitable<void> pump(std::shared_ptr<EventLink> link, std::shared_ptr<Ack> ack,
                           DeliverEvents deliver) {
  for (;;) {
    auto [error, group] = co_await link->channel.async_receive(use_tuple);
    if (error) co_return;  // stopped, or the task ended and everything was taken
    EventGroups batch;
    std::size_t count = group.events.size();
    std::size_t bytes = group.bytes;
    batch.push_back(std::move(group));
    while (count < link->limits.batch_events &&
           link->channel.try_receive([&](error_code, EventGroup more) {
             count += more.events.size();
             bytes += more.bytes;
             batch.push_back(std::move(more));
           })) {
    }
    // "done" must not keep the link alive: work still queued for the GUI thread when the program
    // goes would otherwise destroy it after the threads it belongs to.
    deliver(std::move(batch), [weak_link = std::weak_ptr<EventLink>(link),
                               weak_ack = std::weak_ptr<Ack>(ack), bytes] {
      if (auto alive = weak_link.lock()) alive->held.release(bytes);
      if (auto alive = weak_ack.lock()) alive->try_send(error_code{});
    });
    auto [closed] = co_await ack->async_receive(use_tuple);
    if (closed) co_return;
  }
}

// Where the first event not yet given out is.
struct Cursor {
  EventGroups groups;
  std::size_t group = 0;
  std::size_t next = 0;  // its place in its group

  // Past the empty groups; whether an event is left.
  bool settle() {
    while (group < groups.size() && next == groups[group].events.size()) {
      ++group;
      next = 0;
    }
    return group < groups.size();
  }
};

}  // namespace

std::function<void()> start_pump(const asio::any_io_executor& executor,
                                 std::shared_ptr<EventLink> link, DeliverEvents deliver) {
  auto ack = std::make_shared<Ack>(executor, 1);  // "applied, take the next batch"
  asio::co_spawn(executor, pump(link, ack, std::move(deliver)), asio::detached);
  return [link, ack] {
    link->close();
    ack->close();
  };
}

std::function<bool()> step_through(EventGroups groups, ApplyEvent apply,
                                   std::shared_ptr<const bool> live) {
  auto cursor = std::make_shared<Cursor>(Cursor{.groups = std::move(groups)});
  return [cursor, apply = std::move(apply), live = std::move(live)] {
    if (!*live || !cursor->settle()) return false;
    apply(std::move(cursor->groups[cursor->group].events[cursor->next++]));
    return *live && cursor->settle();
  };
}

std::function<void()> start_connection(const asio::any_io_executor& executor, std::string host,
                                       std::string token, core::Console& console, ApplyEvent apply,
                                       HandOver hand_over, const HandoffLimits& limits) {
  struct Running {
    Running(const asio::any_io_executor& executor, const HandoffLimits& limits)
        : strand(asio::make_strand(executor)),
          link(std::make_shared<EventLink>(executor, limits)) {}
    asio::strand<asio::any_io_executor> strand;
    std::shared_ptr<EventLink> link;
    asio::cancellation_signal cancel;
  };
  auto running = std::make_shared<Running>(executor, limits);
  // The completion handler holds the shared state, so the cancellation signal outlives the task
  // that listens to it.
  asio::co_spawn(running->strand,
                 connection_task(std::move(host), std::move(token), running->link, console),
                 asio::bind_cancellation_slot(running->cancel.slot(),
                                              [running](const std::exception_ptr&) {}));
  auto live = std::make_shared<bool>(true);
  auto stop_pump =
      start_pump(executor, running->link,
                 [apply = std::move(apply), hand_over = std::move(hand_over), live](
                     EventGroups groups, std::function<void()> done) {
                   hand_over(step_through(std::move(groups), apply, live), std::move(done));
                 });
  return [running, live, stop_pump = std::move(stop_pump)] {
    *live = false;
    stop_pump();
    asio::post(running->strand,
               [running] { running->cancel.emit(asio::cancellation_type::terminal); });
  };
}

}  // namespace client::net
