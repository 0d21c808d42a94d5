#pragma once

// The sample values the tests build their cases from, in one place: channels, messages, server
// packets and picture handles. Plain values only (no Qt): the core tests use it too.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/chat_message.hpp"
#include "core/images.hpp"
#include "protocol/packets.hpp"
#include "protocol/timestamp.hpp"

namespace client::testing {

inline protocol::Channel channel(std::int64_t id, std::string name = "c") {
  return {.id = id, .name = std::move(name)};
}

// 2024-01-01 12:00 plus `minutes` and `seconds`; hours and days carry over, so any count of
// minutes up to a few weeks gives times in the order of the counts.
inline protocol::Timestamp sample_time(int minutes, int seconds = 0) {
  const int total = 12 * 60 + minutes + seconds / 60;
  return *protocol::Timestamp::from_civil(2024, 1, 1 + total / (24 * 60), total / 60 % 24,
                                          total % 60, seconds % 60);
}

// A received message; every field has a plain default, name only what the case is about:
// chat_message({.channel_id = 2, .minute = 5, .content = "hi"}).
struct MessageSample {
  std::int64_t channel_id = 1;
  int minute = 0;  // sent at sample_time(minute, second)
  int second = 0;
  std::string content = "a message";
  std::string author = "ann";
  std::int64_t id = 1;
};

inline core::ChatMessage chat_message(MessageSample sample = {}) {
  return {.id = sample.id,
          .user = {.name = std::move(sample.author)},
          .channel_id = sample.channel_id,
          .timestamp = sample_time(sample.minute, sample.second),
          .content = std::move(sample.content)};
}

// The server's packets as the connection delivers them.
inline protocol::server::ServerData server_data(std::vector<protocol::Channel> channels,
                                                std::vector<protocol::Member> members = {}) {
  return {.name = "srv", .channels = std::move(channels), .members = std::move(members)};
}

inline protocol::server::NewMessage new_message(MessageSample sample = {}) {
  core::ChatMessage m = chat_message(std::move(sample));
  return {.id = m.id,
          .user = std::move(m.user),
          .channel_id = m.channel_id,
          .timestamp = m.timestamp,
          .content = std::move(m.content)};
}

// A picture handle holding `bytes` (not necessarily a picture).
inline core::ImageHandle image_of(std::string bytes) {
  return core::ImageHandle{std::make_shared<const std::string>(std::move(bytes))};
}

inline protocol::ClientPacket history_request(std::int64_t channel_id) {
  return protocol::client::GetChannelMessages{.channel_id = channel_id, .before = std::nullopt};
}

}  // namespace client::testing
