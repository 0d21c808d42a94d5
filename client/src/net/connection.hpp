#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "core/conn_event.hpp"
#include "core/console.hpp"
#include "net/event_handoff.hpp"
#include "net/line_buffer.hpp"
#include "protocol/json.hpp"
#include "protocol/packets.hpp"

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

// Decodes one server line into `group` as a Packet event (its bytes counted), to be sent with the
// lines read with it. A line that is UTF-8 but no packet prints "Bad JSON: {line}" and adds
// nothing; one that is not UTF-8 adds nothing and returns the reason the stream ends.
std::optional<core::ExitType> handle_packet(std::string_view line, EventGroup& group,
                                            protocol::JsonReader& reader, core::Console& console);

// Writes `packet` as one line of compact JSON. A failed write is printed, never returned: the
// reading side notices a broken connection.
boost::asio::awaitable<void> send_packet(boost::asio::ip::tcp::socket& socket,
                                         const protocol::ClientPacket& packet,
                                         core::Console& console);

// For example `ErrorCode { category: "system", value: 32, message: "Broken pipe" }`.
std::string debug_text(const boost::system::error_code& error);

}  // namespace client::net
