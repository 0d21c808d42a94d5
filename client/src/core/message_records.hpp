#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bulk_pages.hpp"
#include "core/text_arena.hpp"
#include "protocol/timestamp.hpp"

namespace client::core {

// One stored message without its texts, in 32 bytes: the texts live in a TextArena and the
// author's name in a NameTable, shared by every channel.
struct MessageRecord {
  std::int64_t id = 0;
  std::int64_t time_of_day = 0;  // nanoseconds
  // Days since 1970-01-01. Wire timestamps span the years 0000 to 9999; a day beyond the 32-bit
  // range (5.8 million years) is held at its end.
  std::int32_t day = 0;
  std::uint32_t author = 0;
  TextArena::Place content;

  static std::int32_t day_of(const protocol::Timestamp& t);
  protocol::Timestamp timestamp() const;
  // By timestamp alone.
  friend bool earlier(const MessageRecord& a, const MessageRecord& b) {
    return a.day < b.day || (a.day == b.day && a.time_of_day < b.time_of_day);
  }
};
static_assert(sizeof(MessageRecord) == 32);

// A channel's records in arrival order, in chunks that never move: growing never copies more
// than the first chunk, and a channel of one message holds room for about one. The first chunk
// grows on the heap; the others are cut from the store's bulk pages, whole.
class MessageRecords {
 public:
  std::size_t size() const { return size_; }
  const MessageRecord& operator[](std::size_t slot) const {
    return slot < chunk_capacity ? first_[slot]
                                 : chunks_[(slot >> chunk_shift) - 1][slot & (chunk_capacity - 1)];
  }
  // The chunks after the first come from `room`, which must outlive the records.
  void push_back(const MessageRecord& record, BulkPages& room);
  std::size_t capacity_bytes() const;

 private:
  static constexpr std::size_t chunk_shift = 8;
  static constexpr std::size_t chunk_capacity = std::size_t{1} << chunk_shift;

  std::vector<MessageRecord> first_;
  std::vector<MessageRecord*> chunks_;  // the full ones and the one being filled
  std::size_t size_ = 0;
};

}  // namespace client::core
