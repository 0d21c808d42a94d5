#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "chat_message.hpp"

namespace client {

// The messages of one channel, oldest first; equal timestamps keep the order they came in.
class ChannelMessages {
 public:
  std::size_t size() const { return messages_.size(); }
  bool empty() const { return messages_.empty(); }
  const ChatMessage& operator[](std::size_t index) const { return messages_[index]; }
  auto begin() const { return messages_.begin(); }
  auto end() const { return messages_.end(); }

  // Restores the order: stable by timestamp, ascending.
  void sort();

  // Puts `message` behind the last message whose timestamp is not later than its own.
  void insert(ChatMessage message);

 private:
  std::vector<ChatMessage> messages_;
};

// Every message received during the run, per channel. An entry exists from its channel's first
// message on and is never empty; nothing is ever removed.
class MessageHistory {
 public:
  void push(ChatMessage message);

  // The channel's messages, or nullptr when none was ever pushed. Valid until the next push.
  const ChannelMessages* get(std::int64_t channel_id) const;

 private:
  std::unordered_map<std::int64_t, ChannelMessages> channels_;
};

}  // namespace client
