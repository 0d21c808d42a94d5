#pragma once

#include <iosfwd>

#include "protocol/packets.hpp"

namespace protocol {

// Writes the packet's pretty JSON and one line feed to standard output (or to `out`).
void print_json(ClientPacket packet);
void print_json(ServerPacket packet);
void print_json(std::ostream& out, const ClientPacket& packet);
void print_json(std::ostream& out, const ServerPacket& packet);

// Prints example packets of both directions, for whoever writes the other end of the protocol.
void print_protocol();
void print_protocol(std::ostream& out);

}  // namespace protocol
