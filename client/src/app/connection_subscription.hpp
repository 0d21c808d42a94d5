#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "core/conn_event.hpp"
#include "core/console.hpp"
#include "net/connection.hpp"

namespace client::app {

// A batch: the groups of events in arrival order, as the connection task sent them (kept whole,
// so that no event is moved again on the way).
using EventGroups = std::vector<net::EventGroup>;

// Hands a batch of events on, in arrival order; `done` says they were handled and the next
// batch may be taken.
using DeliverEvents = std::function<void(EventGroups groups, std::function<void()> done)>;

// Events one batch holds: groups are taken while the batch is smaller than this, so a batch
// holds at most this plus one group less one.
inline constexpr std::size_t max_event_batch = 1024;

// The pump alone, over an event channel that something else fills: it waits for a group of
// events, takes every further group already waiting (while the batch is under max_event_batch)
// and hands the batch to `deliver` (on a worker thread), taking more only after `done` was
// called: a busy interface holds the task back instead of piling events up. Returns how to stop
// it: no further batch is taken or delivered, and the channel is closed.
std::function<void()> start_pump(const boost::asio::any_io_executor& executor,
                                 std::shared_ptr<net::EventChannel> events, DeliverEvents deliver);

// Starts the connection task to `host` with `token` on `executor`, and its pump. Returns how to
// stop both: no more events are taken or delivered, and the task is cancelled, which closes its
// socket. `console` must outlive the task.
std::function<void()> start_connection(const boost::asio::any_io_executor& executor,
                                       std::string host, std::string token, core::Console& console,
                                       DeliverEvents deliver);

}  // namespace client::app
