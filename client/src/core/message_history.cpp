/*
 * Stores each pushed message as a small record with its texts kept apart, and puts the two
 * together again on reading. A push finds or creates the channel, stores the name and the content,
 * appends the record that refers to them, and then updates the order by time.
 */
#include "core/message_history.hpp"

namespace client::core {

ChatMessageRef ChannelMessages::at_arrival(std::size_t arrival) const {
  const auto& record = records_[arrival];
  return {record.id, texts_->authors.name(record.author), channel_id_, record.timestamp(),
          texts_->contents.at(record.content)};
}

void ChannelMessages::insert(ChatMessage&& message, MessageTexts& texts) {
  records_.push_back({.id = message.id,
                      .time_of_day = message.timestamp.time_of_day.count(),
                      .day = MessageRecord::day_of(message.timestamp),
                      .author = texts.authors.intern(message.user.name),
                      .content = texts.contents.add(message.content)},
                     texts.room);
  // Has to follow the push_back: the order is given only the records, so the new one must already
  // be among them.
  order_.insert(records_);
}

std::size_t ChannelMessages::capacity_bytes() const {
  return records_.capacity_bytes() + order_.capacity_bytes();
}

void MessageHistory::push(ChatMessage message) {
  const auto channel = message.channel_id;
  // Builds a channel only for an id not seen before. The address it is given stays the same when
  // the whole store is moved.
  auto [entry, fresh] = channels_.try_emplace(channel, channel, texts_.get());
  entry->second.insert(std::move(message), *texts_);
}

const ChannelMessages* MessageHistory::get(std::int64_t channel_id) const {
  const auto it = channels_.find(channel_id);
  return it == channels_.end() ? nullptr : &it->second;
}

std::size_t MessageHistory::capacity_bytes() const {
  // A map node holds the next node's address, the key and the channel.
  constexpr std::size_t node =
      sizeof(void*) + sizeof(std::pair<const std::int64_t, ChannelMessages>);
  std::size_t bytes = channels_.bucket_count() * sizeof(void*) + channels_.size() * node;
  for (const auto& [id, channel] : channels_)
    bytes += channel.capacity_bytes();
  return bytes + texts_->contents.capacity_bytes() + texts_->authors.capacity_bytes();
}

}  // namespace client::core
