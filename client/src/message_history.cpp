#include "message_history.hpp"

#include <algorithm>
#include <iterator>

namespace client {

ChannelMessages::const_iterator& ChannelMessages::const_iterator::operator++() {
  if (++offset_ == (*blocks_)[block_].size()) {
    ++block_;
    offset_ = 0;
  }
  return *this;
}

ChannelMessages::const_iterator& ChannelMessages::const_iterator::operator--() {
  if (offset_ == 0) {
    --block_;
    offset_ = (*blocks_)[block_].size();
  }
  --offset_;
  return *this;
}

const ChatMessage& ChannelMessages::operator[](std::size_t index) const {
  if (starts_valid_ < blocks_.size())
    update_starts();
  const auto block = std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin() - 1;
  return blocks_[block][index - starts_[block]];
}

void ChannelMessages::update_starts() const {
  starts_.resize(blocks_.size());
  for (auto b = starts_valid_; b < blocks_.size(); ++b)
    starts_[b] = b == 0 ? 0 : starts_[b - 1] + blocks_[b - 1].size();
  starts_valid_ = blocks_.size();
}

void ChannelMessages::insert(ChatMessage message) {
  if (blocks_.empty()) {
    Block first;
    first.push_back(std::move(message));
    insert_block(0, std::move(first));
    size_ = 1;
    return;
  }
  const auto& time = message.timestamp;
  // Live messages come in order: the newest goes to the end without a search.
  if (!(time < blocks_.back().back().timestamp)) {
    insert_into(blocks_.size() - 1, blocks_.back().size(), std::move(message));
    return;
  }
  // The first block whose newest message is later, then the first such message inside it.
  const auto block = std::partition_point(
      blocks_.begin(), blocks_.end(), [&](const Block& b) { return !(time < b.back().timestamp); });
  const auto offset = std::upper_bound(
      block->begin(), block->end(), time,
      [](const protocol::Timestamp& t, const ChatMessage& m) { return t < m.timestamp; });
  insert_into(static_cast<std::size_t>(block - blocks_.begin()),
              static_cast<std::size_t>(offset - block->begin()), std::move(message));
}

void ChannelMessages::insert_into(std::size_t block, std::size_t offset, ChatMessage message) {
  ++size_;
  // In front of a block is also behind the one before it, where nothing has to move.
  if (offset == 0 && block > 0 && blocks_[block - 1].size() < block_capacity) {
    --block;
    offset = blocks_[block].size();
  }
  auto& target = blocks_[block];
  if (target.size() < block_capacity) {
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(offset), std::move(message));
    starts_valid_ = std::min(starts_valid_, block + 1);
    return;
  }
  // A full block. At either end a new block starts, so that messages arriving in order (either
  // way) fill whole blocks; in the middle the block splits in two halves.
  if (offset == 0 || offset == target.size()) {
    Block single;
    single.push_back(std::move(message));
    insert_block(offset == 0 ? block : block + 1, std::move(single));
    return;
  }
  const auto half = static_cast<std::ptrdiff_t>(block_capacity / 2);
  Block upper(std::make_move_iterator(target.begin() + half),
              std::make_move_iterator(target.end()));
  target.erase(target.begin() + half, target.end());
  auto& into = static_cast<std::ptrdiff_t>(offset) <= half ? target : upper;
  const auto at = &into == &target ? static_cast<std::ptrdiff_t>(offset)
                                   : static_cast<std::ptrdiff_t>(offset) - half;
  into.insert(into.begin() + at, std::move(message));
  insert_block(block + 1, std::move(upper));
}

void ChannelMessages::insert_block(std::size_t at, Block block) {
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
  starts_valid_ = std::min(starts_valid_, at);
}

void MessageHistory::push(ChatMessage message) {
  channels_[message.channel_id].insert(std::move(message));
}

const ChannelMessages* MessageHistory::get(std::int64_t channel_id) const {
  const auto it = channels_.find(channel_id);
  return it == channels_.end() ? nullptr : &it->second;
}

}  // namespace client
