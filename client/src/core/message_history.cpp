#include "core/message_history.hpp"

#include <algorithm>
#include <iterator>

namespace client::core {

ChannelMessages::const_iterator& ChannelMessages::const_iterator::operator++() {
  if (++offset_ == owner_->blocks_[block_].entries.size()) {
    ++block_;
    offset_ = 0;
  }
  return *this;
}

ChannelMessages::const_iterator& ChannelMessages::const_iterator::operator--() {
  if (offset_ == 0) {
    --block_;
    offset_ = owner_->blocks_[block_].entries.size();
  }
  --offset_;
  return *this;
}

std::size_t ChannelMessages::block_of(std::size_t index) const {
  if (starts_valid_ < blocks_.size()) update_starts();
  const auto holds = [&](std::size_t b) {
    return b < blocks_.size() && blocks_[b].start <= index &&
           index - blocks_[b].start < blocks_[b].entries.size();
  };
  // Readers walk through neighbouring messages: the block of the last read, or the next one,
  // spares the search.
  if (!holds(read_hint_)) {
    if (holds(read_hint_ + 1)) {
      ++read_hint_;
    } else {
      const auto after = std::partition_point(blocks_.begin(), blocks_.end(),
                                              [&](const Block& b) { return b.start <= index; });
      read_hint_ = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    }
  }
  return read_hint_;
}

const ChatMessage& ChannelMessages::operator[](std::size_t index) const {
  return stored(arrival(index));
}

std::size_t ChannelMessages::arrival(std::size_t index) const {
  const auto& block = blocks_[block_of(index)];
  return block.entries[index - block.start].slot;
}

std::size_t ChannelMessages::index_of(std::size_t arrival) const {
  // Equal timestamps keep their arrival order, so entries ascend by (time, slot).
  const Entry key{stored(arrival).timestamp, arrival};
  const auto before = [](const Entry& a, const Entry& b) {
    return a.time < b.time || (!(b.time < a.time) && a.slot < b.slot);
  };
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return before(b.entries.back(), key);
  });
  const auto entry = std::partition_point(block->entries.begin(), block->entries.end(),
                                          [&](const Entry& e) { return before(e, key); });
  if (starts_valid_ < blocks_.size()) update_starts();
  return block->start + static_cast<std::size_t>(entry - block->entries.begin());
}

void ChannelMessages::update_starts() const {
  for (auto b = starts_valid_; b < blocks_.size(); ++b)
    blocks_[b].start = b == 0 ? 0 : blocks_[b - 1].start + blocks_[b - 1].entries.size();
  starts_valid_ = blocks_.size();
}

std::size_t ChannelMessages::store(ChatMessage&& message) {
  if (chunks_.empty() || chunks_.back().size() == chunk_capacity) {
    chunks_.emplace_back();
    // The first chunk grows as needed, so that a channel of a few messages stays small.
    if (chunks_.size() > 1) chunks_.back().reserve(chunk_capacity);
  }
  chunks_.back().push_back(std::move(message));
  return size_++;
}

void ChannelMessages::insert(ChatMessage&& message) {
  const Entry entry{message.timestamp, store(std::move(message))};
  if (blocks_.empty()) {
    insert_block(0, {entry});
    return;
  }
  // Live messages come in order: the newest goes to the end without a search.
  if (!(entry.time < blocks_.back().newest)) {
    insert_entry(blocks_.size() - 1, blocks_.back().entries.size(), entry);
    return;
  }
  // The first block whose newest message is later, then the first such message inside it.
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                          [&](const Block& b) { return !(entry.time < b.newest); });
  const auto offset = std::partition_point(block->entries.begin(), block->entries.end(),
                                           [&](const Entry& e) { return !(entry.time < e.time); });
  insert_entry(static_cast<std::size_t>(block - blocks_.begin()),
               static_cast<std::size_t>(offset - block->entries.begin()), entry);
}

void ChannelMessages::insert_entry(std::size_t block, std::size_t offset, Entry entry) {
  // In front of a block is also behind the one before it, where nothing has to move.
  if (offset == 0 && block > 0 && blocks_[block - 1].entries.size() < block_capacity) {
    --block;
    offset = blocks_[block].entries.size();
  }
  auto& target = blocks_[block].entries;
  if (target.size() < block_capacity) {
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(offset), entry);
    blocks_[block].newest = target.back().time;
    starts_valid_ = std::min(starts_valid_, block + 1);
    return;
  }
  // A full block. At either end a new block starts, so that messages arriving in order (either
  // way) fill whole blocks; in the middle the block splits in two halves.
  if (offset == 0 || offset == target.size()) {
    insert_block(offset == 0 ? block : block + 1, {entry});
    return;
  }
  const auto half = static_cast<std::ptrdiff_t>(block_capacity / 2);
  std::vector<Entry> upper(target.begin() + half, target.end());
  target.erase(target.begin() + half, target.end());
  const auto at = static_cast<std::ptrdiff_t>(offset);
  if (at <= half)
    target.insert(target.begin() + at, entry);
  else
    upper.insert(upper.begin() + (at - half), entry);
  blocks_[block].newest = target.back().time;
  insert_block(block + 1, std::move(upper));
}

void ChannelMessages::insert_block(std::size_t at, std::vector<Entry> entries) {
  entries.reserve(block_capacity);  // a block fills up where it stands: grow it once
  const auto newest = entries.back().time;
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at),
                 Block{.entries = std::move(entries), .newest = newest});
  starts_valid_ = std::min(starts_valid_, at);
}

void MessageHistory::push(ChatMessage message) {
  channels_[message.channel_id].insert(std::move(message));
}

const ChannelMessages* MessageHistory::get(std::int64_t channel_id) const {
  const auto it = channels_.find(channel_id);
  return it == channels_.end() ? nullptr : &it->second;
}

}  // namespace client::core
