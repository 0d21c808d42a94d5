#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "core/chat_message.hpp"

namespace client::core {

// The messages of one channel, oldest first; equal timestamps keep the order they came in.
//
// The messages stay where they were stored, in the order they came; the order by time is an
// index of small sorted blocks of (timestamp, place) entries. A message lands in its place by
// moving at most one block of entries, so a history that arrives newest first (every message
// goes to the front) costs about as little per message as live messages appended at the end.
// Indexing finds the block through start counts that are brought up to date when first needed
// after a change, and starts from the block of the previous read, so even reading changes
// internal bookkeeping: not for two threads at once.
class ChannelMessages {
  struct Entry {
    protocol::Timestamp time;
    std::size_t slot = 0;  // where the message is stored
  };
  struct Block {
    std::vector<Entry> entries;     // never empty
    protocol::Timestamp newest;     // of the last entry, here so that a search reads no entries
    mutable std::size_t start = 0;  // the index of the first entry; see starts_valid_
  };

 public:
  // Walks the messages oldest first; stays valid until the next insertion.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ChatMessage;
    using difference_type = std::ptrdiff_t;
    using pointer = const ChatMessage*;
    using reference = const ChatMessage&;

    const_iterator() = default;
    reference operator*() const {
      return owner_->stored(owner_->blocks_[block_].entries[offset_].slot);
    }
    pointer operator->() const { return &**this; }
    // The message's place in arrival order (0 for the first pushed): it never changes, so views
    // can remember things about a message under it.
    std::size_t arrival() const { return owner_->blocks_[block_].entries[offset_].slot; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--();
    const_iterator operator--(int) {
      auto old = *this;
      --*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.block_ == b.block_ && a.offset_ == b.offset_;
    }

   private:
    friend class ChannelMessages;
    const_iterator(const ChannelMessages* owner, std::size_t block, std::size_t offset)
        : owner_(owner), block_(block), offset_(offset) {}
    const ChannelMessages* owner_ = nullptr;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // `index` < size(); the oldest message is 0.
  const ChatMessage& operator[](std::size_t index) const;
  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, blocks_.size(), 0}; }

  // Stable by timestamp, ascending. Empty on purpose: insert() puts every message in its place
  // (behind the last one not later than it), so the sequence is always in this order and there
  // is never anything left to sort. It stays because the store's interface names it, and a
  // caller that sorts after pushing must not pay for a second pass.
  void sort() {}

  // Puts `message` behind the last message whose timestamp is not later than its own.
  void insert(ChatMessage&& message);

  // The place in arrival order (0 for the first pushed) of the message at `index` in time
  // order, and back. Arrival places never change, so views remember things under them;
  // both take O(log n) once the starts are up to date.
  std::size_t arrival(std::size_t index) const;
  std::size_t index_of(std::size_t arrival) const;
  // The message with arrival place `arrival` (< size()): the same message whatever came later,
  // so a view can read what it laid out without following later inserts.
  const ChatMessage& at_arrival(std::size_t arrival) const { return stored(arrival); }

 private:
  // Most entries one block holds: few blocks to search and to shift when one splits, little to
  // move inside a block.
  static constexpr std::size_t block_capacity = 256;
  // Messages per storage chunk (a power of two); a full chunk never moves its messages again.
  static constexpr std::size_t chunk_shift = 8;
  static constexpr std::size_t chunk_capacity = std::size_t{1} << chunk_shift;

  const ChatMessage& stored(std::size_t slot) const {
    return chunks_[slot >> chunk_shift][slot & (chunk_capacity - 1)];
  }
  std::size_t store(ChatMessage&& message);
  void insert_entry(std::size_t block, std::size_t offset, Entry entry);
  void insert_block(std::size_t at, std::vector<Entry> entries);
  void update_starts() const;
  std::size_t block_of(std::size_t index) const;

  std::vector<std::vector<ChatMessage>> chunks_;  // in the order pushed
  std::vector<Block> blocks_;                     // in time order
  std::size_t size_ = 0;
  mutable std::size_t starts_valid_ = 0;  // blocks below this one have the right start
  mutable std::size_t read_hint_ = 0;     // the block of the last read by index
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

}  // namespace client::core
