#include "message_history.hpp"

#include <algorithm>

namespace client {

void ChannelMessages::sort() {
  std::stable_sort(
      messages_.begin(), messages_.end(),
      [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });
}

void ChannelMessages::insert(ChatMessage message) {
  const auto at = std::upper_bound(
      messages_.begin(), messages_.end(), message.timestamp,
      [](const protocol::Timestamp& t, const ChatMessage& m) { return t < m.timestamp; });
  messages_.insert(at, std::move(message));
}

void MessageHistory::push(ChatMessage message) {
  channels_[message.channel_id].insert(std::move(message));
}

const ChannelMessages* MessageHistory::get(std::int64_t channel_id) const {
  const auto it = channels_.find(channel_id);
  return it == channels_.end() ? nullptr : &it->second;
}

}  // namespace client
