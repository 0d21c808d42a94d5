#pragma once

#include <string>
#include <variant>

#include "core/packet_queue.hpp"
#include "protocol/packets.hpp"

namespace client::core {

// Why a connection ended.
namespace exit_type {
struct SocketClosed {  // the server closed the stream
  friend bool operator==(const SocketClosed&, const SocketClosed&) = default;
};
struct UndefinedError {  // any other end; `text` is the I/O error's display text
  std::string text;
  friend bool operator==(const UndefinedError&, const UndefinedError&) = default;
};
}  // namespace exit_type

using ExitType = std::variant<exit_type::SocketClosed, exit_type::UndefinedError>;

// "SocketClosed" or `UndefinedError("text")` with the text quoted and escaped.
std::string debug_text(const ExitType& reason);

// The process's exit status when the connection ends for `reason`: 0 when the server ended the
// stream, 3 for any failure (refused, unknown host, no port, a read error), so that scripts can
// tell a failure from an orderly end.
inline constexpr int exit_status_socket_closed = 0;
inline constexpr int exit_status_connection_failed = 3;
int exit_status(const ExitType& reason);

// The process's exit status when a connection is wanted but HOST is not set.
inline constexpr int exit_status_host_missing = 2;

// What the connection task reports, in this order: SenderReady once, Packet for every decoded
// line, Closed last.
namespace conn_event {
struct SenderReady {
  PacketSender sender;
};
struct Packet {
  protocol::ServerPacket packet;
};
struct Closed {
  ExitType reason;
};
}  // namespace conn_event

using ConnEvent = std::variant<conn_event::SenderReady, conn_event::Packet, conn_event::Closed>;

}  // namespace client::core
