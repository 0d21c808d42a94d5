// Any text: reading never crashes or hangs, and whatever reads as a packet writes back to a text
// that reads as the same packet.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static protocol::JsonReader reader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto packet = reader.read<protocol::ServerPacket>(text);
  if (!packet) return 0;
  for (const auto style : {protocol::JsonStyle::Compact, protocol::JsonStyle::Pretty}) {
    const auto written = protocol::to_json(packet.value(), style);
    auto again = reader.read<protocol::ServerPacket>(written);
    if (!again || !(again.value() == packet.value())) std::abort();
  }
  return 0;
}
