#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/conn_event.hpp"
#include "core/console.hpp"
#include "core/packet_queue.hpp"
#include "net/event_handoff.hpp"
#include "net/queue_wakeup.hpp"
#include "protocol/json.hpp"
#include "protocol/packets.hpp"

namespace client::net {

// Reads lines and writes queued packets, one at a time, until the input ends or the queue
// closes. Lines already read go on `link` as one group. Returns why the input ended, nothing
// when the queue closed (every sender is gone).
boost::asio::awaitable<std::optional<core::ExitType>> exchange(boost::asio::ip::tcp::socket& socket,
                                                               core::PacketReceiver& queue,
                                                               WakeChannel& wake, EventLink& link,
                                                               core::Console& console,
                                                               std::size_t max_line_bytes);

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

}  // namespace client::net
