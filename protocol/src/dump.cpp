/*
 * Writes packets to a stream as pretty JSON, each followed by a line break. The overloads without
 * a stream argument fall back to std::cout. The protocol printout builds sample packets and sends
 * them through the same writer as real ones, so its text follows the actual wire form; the two
 * heading lines around them are plain text, not JSON.
 */
#include "protocol/dump.hpp"

#include <iostream>

#include "protocol/json.hpp"

namespace protocol {
namespace {

template <class Packet>
void print_pretty(std::ostream& out, const Packet& packet) {
  out << to_json(packet, JsonStyle::Pretty) << '\n';
}

}  // namespace

void print_json(std::ostream& out, const ClientPacket& packet) {
  print_pretty(out, packet);
}
void print_json(std::ostream& out, const ServerPacket& packet) {
  print_pretty(out, packet);
}
void print_json(ClientPacket packet) {
  print_json(std::cout, packet);
}
void print_json(ServerPacket packet) {
  print_json(std::cout, packet);
}

void print_protocol() {
  print_protocol(std::cout);
}

void print_protocol(std::ostream& out) {
  out << "// SERVER PACKET //\n";
  // The date is dereferenced without a check, which holds because 2016-07-08 09:10:11 is a valid
  // civil time; from_civil gives an empty optional for an invalid one.
  print_json(out, ServerPacket{server::NewMessage{
                      .id = 0,
                      .user = User{.name = "string"},
                      .channel_id = 0,
                      .timestamp = *Timestamp::from_civil(2016, 7, 8, 9, 10, 11),
                      .content = "string",
                  }});
  print_json(out, ServerPacket{server::LoginSuccess{
                      .user = {.user_id = 0, .username = "string", .admin = false}}});
  print_json(out, ServerPacket{server::Error{.code = Error::AuthFail, .reason = "string"}});
  out << "// CLIENT PACKET //\n";
  print_json(out, ClientPacket{client::AuthToken{.token = "string"}});
  print_json(out, ClientPacket{client::Message{.channel_id = 0, .content = "string"}});
}

}  // namespace protocol
