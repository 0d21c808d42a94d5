#include "core/message_records.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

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

void MessageRecords::push_back(const MessageRecord& record) {
  if (chunks_.empty() || chunks_.back().size() == chunk_capacity) {
    chunks_.emplace_back();
    // The first chunk grows as needed, so that a channel of a few messages stays small; the
    // others are filled to the end, so they get their room at once.
    if (chunks_.size() > 1) chunks_.back().reserve(chunk_capacity);
  }
  chunks_.back().push_back(record);
  ++size_;
}

std::size_t MessageRecords::capacity_bytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(chunks_[0]);
  for (const auto& chunk : chunks_)
    bytes += chunk.capacity() * sizeof(MessageRecord);
  return bytes;
}

}  // namespace client::core
