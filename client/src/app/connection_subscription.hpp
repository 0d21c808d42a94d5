#pragma once

#include <functional>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "conn_event.hpp"
#include "console.hpp"

namespace client::app {

// Hands one event on; `done` says it was handled and the next may be taken.
using DeliverEvent = std::function<void(ConnEvent event, std::function<void()> done)>;

// Starts the connection task to `host` with `token` on `executor`, and a pump that takes its
// events one at a time and hands each to `deliver` (on a worker thread), taking the next only
// after `done` was called for the previous: a busy interface holds the task back instead of
// piling events up. Returns how to stop both: no more events are taken or delivered, and the
// task is cancelled, which closes its socket. `console` must outlive the task.
std::function<void()> start_connection(const boost::asio::any_io_executor& executor,
                                       std::string host, std::string token, Console& console,
                                       DeliverEvent deliver);

}  // namespace client::app
