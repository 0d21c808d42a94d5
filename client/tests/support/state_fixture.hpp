#pragma once

// A State wired to a packet queue the test can inspect, and the console captured.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "state.hpp"

namespace client::testing {

inline protocol::Channel channel(std::int64_t id, std::string name = "c") {
  return {.id = id, .name = std::move(name)};
}

inline ChatMessage chat_message(std::int64_t channel_id, int second = 0,
                                std::string content = "hi") {
  return {.id = 1,
          .user = {.name = "alice"},
          .channel_id = channel_id,
          .timestamp = *protocol::Timestamp::from_civil(2024, 1, 1, 0, 0, second),
          .content = std::move(content)};
}

class StateTest : public ::testing::Test {
 protected:
  // Connects the State to a fresh queue with room for `capacity` packets.
  void connect(std::size_t capacity = packet_queue_capacity) {
    auto [sender, receiver] = make_packet_queue(capacity);
    state.sender = std::move(sender);
    receiver_.emplace(std::move(receiver));
  }

  void disconnect_receiver() { receiver_.reset(); }

  // Every packet queued so far, oldest first.
  std::vector<protocol::ClientPacket> sent() {
    std::vector<protocol::ClientPacket> packets;
    if (!receiver_) return packets;
    while (auto p = receiver_->try_receive())
      packets.push_back(std::move(*p));
    return packets;
  }

  void capture() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
  }
  struct Console {
    std::string out;
    std::string err;
  };
  Console captured() {
    Console c;
    c.out = ::testing::internal::GetCapturedStdout();
    c.err = ::testing::internal::GetCapturedStderr();
    return c;
  }

  State state;

 private:
  std::optional<PacketReceiver> receiver_;
};

inline protocol::ClientPacket history_request(std::int64_t channel_id) {
  return protocol::client::GetChannelMessages{.channel_id = channel_id, .before = std::nullopt};
}

}  // namespace client::testing
