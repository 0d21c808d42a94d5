#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// A message as the store lends it out: the same fields, its texts viewed where they are kept
// (the store keeps them for the whole run). Made from a ChatMessage, it views that message's
// texts and must not outlive it.
struct ChatMessageRef {
  struct UserRef {
    std::string_view name;
    friend bool operator==(const UserRef&, const UserRef&) = default;
  };

  std::int64_t id = 0;
  UserRef user;
  std::int64_t channel_id = 0;
  protocol::Timestamp timestamp;
  std::string_view content;

  ChatMessageRef() = default;
  ChatMessageRef(std::int64_t id, std::string_view author, std::int64_t channel_id,
                 protocol::Timestamp timestamp, std::string_view content)
      : id(id), user{author}, channel_id(channel_id), timestamp(timestamp), content(content) {}
  // Implicit, so that whatever shows a stored message shows any other message the same way.
  ChatMessageRef(const ChatMessage& m)  // NOLINT(google-explicit-constructor)
      : ChatMessageRef(m.id, m.user.name, m.channel_id, m.timestamp, m.content) {}

  ChatMessage owned() const {
    return {.id = id,
            .user = {.name = std::string(user.name)},
            .channel_id = channel_id,
            .timestamp = timestamp,
            .content = std::string(content)};
  }

  friend bool operator==(const ChatMessageRef&, const ChatMessageRef&) = default;
  friend bool operator==(const ChatMessageRef& a, const ChatMessage& b) {
    return a == ChatMessageRef(b);
  }
};

}  // namespace client::core
