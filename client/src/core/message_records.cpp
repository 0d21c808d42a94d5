#include "core/message_records.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

namespace client::core {

std::int32_t MessageRecord::day_of(const protocol::Timestamp& t) {
  using limits = std::numeric_limits<std::int32_t>;
  const auto days = t.date.time_since_epoch().count();
  return static_cast<std::int32_t>(std::clamp<decltype(days)>(days, limits::min(), limits::max()));
}

protocol::Timestamp MessageRecord::timestamp() const {
  return {.date = std::chrono::local_days{std::chrono::days{day}},
          .time_of_day = std::chrono::nanoseconds{time_of_day}};
}

void MessageRecords::push_back(const MessageRecord& record, BulkPages& room) {
  // The first chunk grows as needed, so that a channel of a few messages stays small; the
  // others are filled to the end, so they get their room at once.
  if (size_ < chunk_capacity) {
    first_.push_back(record);
  } else {
    const std::size_t place = size_ & (chunk_capacity - 1);
    // A piece taken while the list fails to grow stays in the room: lost, not leaked.
    if (place == 0)
      chunks_.push_back(
          reinterpret_cast<MessageRecord*>(room.take(chunk_capacity * sizeof(MessageRecord))));
    std::construct_at(chunks_.back() + place, record);
  }
  ++size_;
}

std::size_t MessageRecords::capacity_bytes() const {
  return first_.capacity() * sizeof(MessageRecord) + chunks_.capacity() * sizeof(chunks_[0]) +
         chunks_.size() * chunk_capacity * sizeof(MessageRecord);
}

}  // namespace client::core
