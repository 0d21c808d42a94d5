#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace client::view {

// A run of rows of a HeightIndex: each row's height, stored negated while only estimated, and
// its key. Kept small while the rows allow it, since a history holds millions of rows and only
// the few in sight are ever measured: the heights as one common value plus the few rows that
// differ from it, the keys as a run (first, first + 1, ...). Either becomes a plain list, one
// entry per row, once the rows no longer fit that form.
class HeightChunk {
 public:
  std::size_t size() const { return count_; }
  // The sum of the rows' heights.
  std::int64_t sum() const { return sum_; }

  // A row's height, negated while only estimated (`offset` < size()).
  int stored(std::size_t offset) const;
  std::size_t key(std::size_t offset) const;
  // Keys are below 2^32.
  void insert(std::size_t offset, int stored, std::size_t key);
  void set(std::size_t offset, int stored);
  // Every row keeps its height as an estimate.
  void forget_measures();

  // The sum of the heights of the rows before `offset`.
  std::int64_t top(std::size_t offset) const;
  // The row whose span holds `y` (0 <= y); the last row when `y` is past the end.
  std::size_t row_at(std::int64_t y) const;

  // Moves the upper half of the rows into a chunk of its own.
  HeightChunk split();

  // The bytes the chunk's lists hold, beside the chunk itself.
  std::size_t capacity_bytes() const;

 private:
  // Rows that differ from the common height, at most, before the heights become a list: two
  // ints each against one per row.
  static constexpr std::size_t most_exceptions = 64;

  bool heights_listed() const { return !heights_.empty(); }
  bool keys_listed() const { return !keys_.empty(); }
  void list_heights();
  void list_keys();
  void set_exception(std::size_t offset, int stored);

  std::uint32_t count_ = 0;
  int common_ = 0;               // while the heights are not listed: the stored height of most rows
  std::uint32_t first_key_ = 0;  // while the keys are not listed
  std::int64_t sum_ = 0;
  std::vector<int> heights_;                               // one per row, or none
  std::vector<std::pair<std::uint32_t, int>> exceptions_;  // (offset, stored), by offset
  std::vector<std::uint32_t> keys_;                        // one per row, or none
};

}  // namespace client::view
