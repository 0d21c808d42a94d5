#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/conn_event.hpp"
#include "core/console.hpp"
#include "net/event_handoff.hpp"
#include "net/line_buffer.hpp"

namespace client::net {

// Connects to `host`, sends `token` first, then reads server lines and writes queued packets
// until the server closes the stream, a read fails or every PacketSender is gone. Reports
// SenderReady, Packet and a last Closed on `link`, which bounds how much waits there (see
// HandoffLimits): lines already read go as one group.
//
// Honours terminal cancellation (bound to the completion handler by the caller): the task ends
// at its next wait and closes the socket, without sending Closed. Its console lines go to
// `console`, which must outlive the task.
//
// A server line longer than `max_line_bytes` is not kept: its bytes are dropped up to its line
// feed, one "Bad JSON" line gives its length, and reading goes on.
boost::asio::awaitable<void> connection_task(std::string host, std::string token,
                                             std::shared_ptr<EventLink> link,
                                             core::Console& console,
                                             std::size_t max_line_bytes = default_max_line_bytes);

}  // namespace client::net
