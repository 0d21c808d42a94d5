// Any text: reading never crashes or hangs, and whatever reads as a packet writes back to a text
// that reads as the same packet. A text that opens like a new_message reads the same (the same
// packet, or an error either way) with an unknown member put in first: that member turns the
// reader's quick way for plain new_message lines off, so both of its ways must agree. Error
// texts are not compared: some name a byte offset, which the member moves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/json.hpp"

namespace {

constexpr std::string_view new_message_opening = R"({"new_message":{)";

void check_both_ways_agree(protocol::JsonReader& reader, std::string_view text,
                           const protocol::ReadResult<protocol::ServerPacket>& packet) {
  if (!text.starts_with(new_message_opening)) return;
  std::string general(new_message_opening);
  general += R"("zz":[1,{"a":null}])";
  const auto rest = text.substr(new_message_opening.size());
  if (!rest.starts_with('}')) general += ',';
  general += rest;
  const auto other = reader.read<protocol::ServerPacket>(general);
  if (packet.ok() != other.ok()) std::abort();
  if (packet.ok() && !(packet.value() == other.value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static protocol::JsonReader reader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto packet = reader.read<protocol::ServerPacket>(text);
  check_both_ways_agree(reader, text, packet);
  if (!packet) return 0;
  for (const auto style : {protocol::JsonStyle::Compact, protocol::JsonStyle::Pretty}) {
    const auto written = protocol::to_json(packet.value(), style);
    auto again = reader.read<protocol::ServerPacket>(written);
    if (!again || !(again.value() == packet.value())) std::abort();
  }
  return 0;
}
