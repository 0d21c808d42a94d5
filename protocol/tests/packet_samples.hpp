/*
 * Builds the packets that the tests also spell out as JSON literals, so a value changed here must
 * be changed there too.
 */
#pragma once

// Sample values shared by the writer and reader tests.

#include "protocol/packets.hpp"

namespace protocol::samples {

// The result of from_civil is dereferenced directly, so the arguments must name a real date and
// time.
inline Timestamp at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                    std::uint32_t ns = 0) {
  return *Timestamp::from_civil(y, mo, d, h, mi, s, ns);
}

inline server::NewMessage new_message() {
  return {.id = 42,
          .user = {.name = "alice"},
          .channel_id = 7,
          .timestamp = at(2016, 7, 8, 9, 10, 11),
          .content = "hi <image:http://x/y.png>"};
}

// The negative id makes the sign appear in the written text.
inline server::ServerData server_data() {
  return {.name = "n00bs",
          .channels = {{.id = 1, .name = "general"}, {.id = -2, .name = "random"}},
          .members = {{.user_id = 5, .username = "bob"}}};
}

}  // namespace protocol::samples
