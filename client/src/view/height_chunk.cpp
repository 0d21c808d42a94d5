/*
 * Answers for the height, key and position of each row in a run, whichever form the data is in. A
 * non-empty `heights_` or `keys_` marks the listed form, and the two are chosen independently.
 * insert and set keep `sum_` equal to the absolute stored heights added up; top and row_at turn
 * rows into distances and back. forget_measures can bring listed heights back to one common value,
 * but nothing does so for keys.
 */
#include "view/height_chunk.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace client::view {

namespace {

bool by_offset(const std::pair<std::uint32_t, int>& e, std::size_t offset) {
  return e.first < offset;
}

}  // namespace

int HeightChunk::stored(std::size_t offset) const {
  if (heights_listed()) return heights_[offset];
  // The binary search relies on the exceptions being sorted by offset, which every change here
  // keeps.
  const auto it = std::lower_bound(exceptions_.begin(), exceptions_.end(), offset, by_offset);
  return it != exceptions_.end() && it->first == offset ? it->second : common_;
}

std::size_t HeightChunk::key(std::size_t offset) const {
  return keys_listed() ? keys_[offset] : first_key_ + offset;
}

void HeightChunk::insert(std::size_t offset, int stored, std::size_t key) {
  const auto key32 = static_cast<std::uint32_t>(key);
  if (count_ == 0) {
    common_ = stored;
    first_key_ = key32;
  } else if (heights_listed()) {
    heights_.insert(heights_.begin() + static_cast<std::ptrdiff_t>(offset), stored);
  } else {
    auto it = std::lower_bound(exceptions_.begin(), exceptions_.end(), offset, by_offset);
    // Rows from `offset` on move down by one, so their exceptions do too, before the new one goes
    // in ahead of them.
    for (auto later = it; later != exceptions_.end(); ++later)
      ++later->first;
    if (stored != common_) exceptions_.insert(it, {static_cast<std::uint32_t>(offset), stored});
  }
  if (count_ > 0) {
    // With keys 10 to 13, key 14 at the end or key 9 at the front keeps the run; anything else
    // turns it into a list. list_keys must run before `count_` grows, as it writes the old rows
    // only.
    if (keys_listed()) {
      keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(offset), key32);
    } else if (offset == count_ && key == std::size_t{first_key_} + count_) {
      // the run goes on
    } else if (offset == 0 && key + 1 == first_key_) {
      first_key_ = key32;
    } else {
      list_keys();
      keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(offset), key32);
    }
  }
  ++count_;
  sum_ += std::abs(stored);
  // Comes after the count is raised, because list_heights fills one entry per counted row.
  if (exceptions_.size() > most_exceptions) list_heights();
}

void HeightChunk::set(std::size_t offset, int stored) {
  // Reads the old height, so it has to come before the new one is stored.
  sum_ += std::abs(stored) - std::abs(this->stored(offset));
  if (heights_listed())
    heights_[offset] = stored;
  else
    set_exception(offset, stored);
}

void HeightChunk::set_exception(std::size_t offset, int stored) {
  const auto it = std::lower_bound(exceptions_.begin(), exceptions_.end(), offset, by_offset);
  const bool present = it != exceptions_.end() && it->first == offset;
  if (stored == common_) {
    if (present) exceptions_.erase(it);
  } else if (present) {
    it->second = stored;
  } else {
    exceptions_.insert(it, {static_cast<std::uint32_t>(offset), stored});
    if (exceptions_.size() > most_exceptions) list_heights();
  }
}

void HeightChunk::list_heights() {
  heights_.assign(count_, common_);
  for (const auto& [offset, stored] : exceptions_)
    heights_[offset] = stored;
  exceptions_.clear();
  exceptions_.shrink_to_fit();
}

void HeightChunk::list_keys() {
  keys_.resize(count_);
  std::iota(keys_.begin(), keys_.end(), first_key_);
}

void HeightChunk::forget_measures() {
  if (!heights_listed()) {
    common_ = -std::abs(common_);
    for (auto& exception : exceptions_)
      exception.second = -std::abs(exception.second);
    // A measured 20 and an estimated -20 are now the same value, so exceptions equal to the common
    // height are dropped.
    std::erase_if(exceptions_, [&](const auto& e) { return e.second == common_; });
    return;
  }
  for (int& row : heights_)
    row = -std::abs(row);
  // Back to the small form when the rows all have one height again.
  if (std::all_of(heights_.begin(), heights_.end(), [&](int row) { return row == heights_[0]; })) {
    common_ = heights_[0];
    heights_.clear();
    heights_.shrink_to_fit();
  }
}

std::int64_t HeightChunk::top(std::size_t offset) const {
  std::int64_t y = 0;
  if (heights_listed()) {
    for (std::size_t k = 0; k < offset; ++k)
      y += std::abs(heights_[k]);
    return y;
  }
  const std::int64_t common = std::abs(common_);
  // Counts all rows at the common height, then corrects for the exceptions above `offset`: with
  // common 20 and row 2 at 50, top(4) is 80 + 30 = 110.
  y = common * static_cast<std::int64_t>(offset);
  for (const auto& [at, stored] : exceptions_) {
    if (at >= offset) break;
    y += std::abs(stored) - common;
  }
  return y;
}

std::size_t HeightChunk::row_at(std::int64_t y) const {
  if (heights_listed()) {
    for (std::size_t k = 0; k < heights_.size(); ++k) {
      y -= std::abs(heights_[k]);
      if (y < 0) return k;
    }
    return count_ - 1;
  }
  // Walks the gaps between exceptions, with `y` always relative to the top of row `from`. With
  // common 20 and row 2 at 50, y = 95 loses 40 for rows 0 and 1, then 50 for row 2, and the 5 left
  // falls in row 3.
  const std::int64_t common = std::abs(common_);
  std::size_t from = 0;
  // Through the rows [from, end) of the common height: the row, or nothing when y is past them.
  const auto through = [&](std::size_t end, std::size_t& row) {
    const auto rows = static_cast<std::int64_t>(end - from);
    // A common height of 0 holds no position and must not be divided by.
    if (common > 0 && y < common * rows) {
      row = from + static_cast<std::size_t>(y / common);
      return true;
    }
    y -= common * rows;
    return false;
  };
  std::size_t row = 0;
  for (const auto& [offset, stored] : exceptions_) {
    if (through(offset, row)) return row;
    y -= std::abs(stored);
    if (y < 0) return offset;
    from = offset + 1;
  }
  return through(count_, row) ? row : count_ - 1;
}

HeightChunk HeightChunk::split() {
  const std::size_t half = count_ / 2;
  HeightChunk upper;
  upper.count_ = static_cast<std::uint32_t>(count_ - half);
  if (heights_listed()) {
    upper.heights_.assign(heights_.begin() + static_cast<std::ptrdiff_t>(half), heights_.end());
    heights_.resize(half);
  } else {
    upper.common_ = common_;
    const auto it = std::lower_bound(exceptions_.begin(), exceptions_.end(), half, by_offset);
    // Offsets count from the start of their own chunk, so the moved ones are lowered by `half`.
    for (auto e = it; e != exceptions_.end(); ++e)
      upper.exceptions_.emplace_back(e->first - half, e->second);
    exceptions_.erase(it, exceptions_.end());
  }
  if (keys_listed()) {
    upper.keys_.assign(keys_.begin() + static_cast<std::ptrdiff_t>(half), keys_.end());
    keys_.resize(half);
  } else {
    upper.first_key_ = first_key_ + static_cast<std::uint32_t>(half);
  }
  count_ = static_cast<std::uint32_t>(half);
  // Needs the upper chunk's count and heights in place; the lower sum then follows by subtraction.
  upper.sum_ = upper.top(upper.count_);
  sum_ -= upper.sum_;
  return upper;
}

std::size_t HeightChunk::capacity_bytes() const {
  return heights_.capacity() * sizeof(int) + exceptions_.capacity() * sizeof(exceptions_[0]) +
         keys_.capacity() * sizeof(std::uint32_t);
}

}  // namespace client::view
