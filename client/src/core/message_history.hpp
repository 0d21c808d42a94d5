#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "core/bulk_pages.hpp"
#include "core/chat_message.hpp"
#include "core/message_records.hpp"
#include "core/name_table.hpp"
#include "core/text_arena.hpp"
#include "core/time_order.hpp"

namespace client::core {

// What every channel's messages share: their contents, each author's name once, and the bulk
// pages their texts and records are kept in.
struct MessageTexts {
  BulkPages room;
  TextArena contents{room};
  NameTable authors;
};

// The messages of one channel, oldest first; equal timestamps keep the order they came in.
//
// A message is kept as a 32-byte record in arrival order, its content in the shared text arena
// and its author's name in the shared name table; the order by time is a TimeOrder over the
// records. Messages are lent out as ChatMessageRef values whose texts stay valid as long as the
// store. Reading by index changes internal bookkeeping (see TimeOrder): not for two threads at
// once.
class ChannelMessages {
 public:
  // Walks the messages oldest first; stays valid until the next insertion.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = ChatMessageRef;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ChatMessageRef;

    const_iterator() = default;
    reference operator*() const { return (*owner_)[index_]; }
    // The message's place in arrival order (0 for the first pushed): it never changes, so views
    // can remember things about a message under it.
    std::size_t arrival() const { return owner_->arrival(index_); }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      auto old = *this;
      --*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    friend class ChannelMessages;
    const_iterator(const ChannelMessages* owner, std::size_t index)
        : owner_(owner), index_(index) {}
    const ChannelMessages* owner_ = nullptr;
    std::size_t index_ = 0;
  };

  ChannelMessages(std::int64_t channel_id, const MessageTexts* texts)
      : channel_id_(channel_id), texts_(texts) {}

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.size() == 0; }
  // `index` < size(); the oldest message is 0.
  ChatMessageRef operator[](std::size_t index) const { return at_arrival(arrival(index)); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Stable by timestamp, ascending. Empty on purpose: insertion puts every message in its place
  // (behind the last one not later than it), so the sequence is always in this order and there
  // is never anything left to sort. It stays because the store's interface names it, and a
  // caller that sorts after pushing must not pay for a second pass.
  void sort() {}

  // The place in arrival order (0 for the first pushed) of the message at `index` in time
  // order, and back. Arrival places never change, so views remember things under them;
  // both take O(log n) once the order's starts are up to date, O(1) while every message came
  // in order.
  std::size_t arrival(std::size_t index) const { return order_.slot(index); }
  std::size_t index_of(std::size_t arrival) const {
    return order_.index_of(static_cast<std::uint32_t>(arrival), records_);
  }
  // The message with arrival place `arrival` (< size()): the same message whatever came later,
  // so a view can read what it laid out without following later inserts.
  ChatMessageRef at_arrival(std::size_t arrival) const;

  // The bytes this channel's own containers hold (its records and its order), used or not.
  std::size_t capacity_bytes() const;

 private:
  friend class MessageHistory;
  // Puts `message` behind the last message whose timestamp is not later than its own.
  void insert(ChatMessage&& message, MessageTexts& texts);

  std::int64_t channel_id_;
  const MessageTexts* texts_;
  MessageRecords records_;
  TimeOrder order_;
};

// Every message received during the run, per channel. An entry exists from its channel's first
// message on and is never empty; nothing is ever removed.
class MessageHistory {
 public:
  MessageHistory() = default;
  MessageHistory(MessageHistory&&) = default;
  MessageHistory& operator=(MessageHistory&&) = default;

  void push(ChatMessage message);

  // The channel's messages, or nullptr when none was ever pushed. Valid until the next push.
  const ChannelMessages* get(std::int64_t channel_id) const;

  // The store's own count of the bytes it holds: every channel's records and order, the map
  // of channels, the texts and the names (what its containers reserved, not what the allocator
  // adds around each block).
  std::size_t capacity_bytes() const;
  // The bulk blocks the texts and records are cut from, handed out or not (outside the heap).
  std::size_t bulk_block_bytes() const { return texts_->room.block_bytes(); }

 private:
  // Behind a pointer, so that the channels' view of it survives a move of the store.
  std::unique_ptr<MessageTexts> texts_ = std::make_unique<MessageTexts>();
  std::unordered_map<std::int64_t, ChannelMessages> channels_;
};

}  // namespace client::core
