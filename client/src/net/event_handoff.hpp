#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include "core/conn_event.hpp"
#include "core/console.hpp"

// The road of connection events from the connection task to where they are handed over, and
// every limit on it: the task sends groups into a bounded channel, and a pump hands them over in
// batches, taking the next only once the last was applied. Each stage waits for the next, so a
// receiver that is busy holds the task back (it stops reading the socket) instead of letting
// events pile up. When and where a batch is applied is the receiver's business.
namespace client::net {

struct HandoffLimits {
  // Lines the task finds already read go as one group of at most this many events, so a burst
  // costs one channel operation, and about one wake-up of the GUI thread, per group.
  std::size_t group_events = 256;
  // Groups the channel holds before the task waits.
  std::size_t channel_groups = 25;
  // Bytes of server lines whose events are on their way (sent, not yet applied): the task waits
  // while a group would take them past this, so a few huge lines (member lists near the line
  // limit) never pile up in memory. A group that alone exceeds it goes when nothing else waits.
  std::size_t held_bytes = std::size_t{16} << 20;
  // Events the pump hands over at once: it takes groups while the batch holds fewer. The GUI
  // thread waits a round trip to the task between two batches, so a batch is several
  // milliseconds of its work (each turn of the event loop still ends on time).
  std::size_t batch_events = 4096;
};

// Events in arrival order, and the bytes of the server lines they were decoded from.
struct EventGroup {
  std::vector<core::ConnEvent> events;
  std::size_t bytes = 0;
};

// Bytes of events on their way. The task acquires (one sender at a time); the GUI thread
// releases, from its own thread.
class HeldBytes {
 public:
  HeldBytes(const boost::asio::any_io_executor& executor, std::size_t limit);

  // Waits until `bytes` fit beside what is held, or nothing is held, then holds them. False
  // once closed: nobody takes events any more.
  boost::asio::awaitable<bool> acquire(std::size_t bytes);
  void release(std::size_t bytes);
  void close();
  std::size_t held() const { return held_.load(); }

 private:
  using Wake = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  std::size_t limit_;
  std::atomic<std::size_t> held_{0};
  Wake released_;  // one slot: a wake-up already waiting covers every later release
};

// What the task and the pump share.
struct EventLink {
  EventLink(const boost::asio::any_io_executor& executor, const HandoffLimits& limits);

  // The task's side: waits while the channel is full or the group's bytes do not fit. A closed
  // link drops the group (nobody listens any more) and the task goes on.
  boost::asio::awaitable<void> send(EventGroup group);
  boost::asio::awaitable<void> send(core::ConnEvent event);
  void close();

  using Channel =
      boost::asio::experimental::concurrent_channel<void(boost::system::error_code, EventGroup)>;
  HandoffLimits limits;
  Channel channel;
  HeldBytes held;
};

// A batch: the groups in arrival order, kept whole so that no event is moved again on the way.
using EventGroups = std::vector<EventGroup>;

// Hands a batch on; `done` says it was applied, which frees its bytes and lets the pump take the
// next batch. Any thread may call `done`, also after the link is gone.
using DeliverEvents = std::function<void(EventGroups groups, std::function<void()> done)>;

// The pump alone, over a link something else fills: waits for a group, takes every further group
// already waiting (while the batch holds fewer than `batch_events`), hands the batch to `deliver`
// and takes more only after `done`. Returns how to stop it: no further batch is taken or
// delivered, and the link is closed.
std::function<void()> start_pump(const boost::asio::any_io_executor& executor,
                                 std::shared_ptr<EventLink> link, DeliverEvents deliver);

// Applies one event (on the receiver's thread).
using ApplyEvent = std::function<void(core::ConnEvent)>;

// A batch as its receiver applies it: each call gives the next event, if any, to `apply` and
// says whether another follows. Once `*live` is false it gives none and says none follows, so
// the events still on their way are dropped.
std::function<bool()> step_through(EventGroups groups, ApplyEvent apply,
                                   std::shared_ptr<const bool> live);

// Where a batch is handed over: `steps` as step_through makes them, and `done` to call once the
// last step was taken (from any thread).
using HandOver = std::function<void(std::function<bool()> steps, std::function<void()> done)>;

// Starts the connection task to `host` with `token` on `executor` (see connection_task) and its
// pump, with `limits` for both; each batch goes to `hand_over`, its events to `apply` as they
// are stepped through. Returns how to stop them: no further batch is handed over, no further
// event applied (whatever was handed over already), and the task is cancelled, which closes its
// socket. `console` must outlive the task, `apply` and `hand_over` the returned stop.
std::function<void()> start_connection(const boost::asio::any_io_executor& executor,
                                       std::string host, std::string token, core::Console& console,
                                       ApplyEvent apply, HandOver hand_over,
                                       const HandoffLimits& limits = {});

}  // namespace client::net
