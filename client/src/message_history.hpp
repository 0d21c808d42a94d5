#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "chat_message.hpp"

namespace client {

// The messages of one channel, oldest first; equal timestamps keep the order they came in.
//
// Held as a row of small sorted blocks, so that a message lands in its place by moving at most
// one block's worth of messages: a history that arrives newest first (every message goes to the
// front) costs no more per message than live messages appended at the end. Indexing finds the
// block through prefix counts that are brought up to date when first needed after a change,
// which makes even reading change internal bookkeeping: not for two threads at once.
class ChannelMessages {
  using Block = std::vector<ChatMessage>;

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
    reference operator*() const { return (*blocks_)[block_][offset_]; }
    pointer operator->() const { return &**this; }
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
    const_iterator(const std::vector<Block>* blocks, std::size_t block, std::size_t offset)
        : blocks_(blocks), block_(block), offset_(offset) {}
    const std::vector<Block>* blocks_ = nullptr;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // `index` < size(); the oldest message is 0.
  const ChatMessage& operator[](std::size_t index) const;
  const_iterator begin() const { return {&blocks_, 0, 0}; }
  const_iterator end() const { return {&blocks_, blocks_.size(), 0}; }

  // Stable by timestamp, ascending. Every insertion already keeps that order, so there is never
  // anything left to do.
  void sort() {}

  // Puts `message` behind the last message whose timestamp is not later than its own.
  void insert(ChatMessage message);

 private:
  // Most messages one block holds; large enough that there are few blocks, small enough that
  // moving a block's messages up by one stays cheap.
  static constexpr std::size_t block_capacity = 64;

  void insert_into(std::size_t block, std::size_t offset, ChatMessage message);
  void insert_block(std::size_t at, Block block);
  void update_starts() const;

  std::vector<Block> blocks_;  // none empty
  std::size_t size_ = 0;
  // starts_[b]: the index of block b's first message; right for the blocks below starts_valid_.
  mutable std::vector<std::size_t> starts_;
  mutable std::size_t starts_valid_ = 0;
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
