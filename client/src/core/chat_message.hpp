#pragma once

#include <cstdint>
#include <string>

#include "protocol/packets.hpp"

namespace client::core {

// One received message: the fields of a NewMessage packet, unchanged.
struct ChatMessage {
  std::int64_t id = 0;
  protocol::User user;
  std::int64_t channel_id = 0;
  protocol::Timestamp timestamp;
  std::string content;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

}  // namespace client::core
