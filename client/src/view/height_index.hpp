#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/height_chunk.hpp"

namespace client::view {

// The heights of a list of rows in order, each measured or only estimated and each standing for
// a key of the caller's (what the row shows), with the running totals a scrolling view needs:
// where a row starts and which row holds a given height. Rows are kept in chunks with a Fenwick
// tree over the chunks' counts and sums, so appending is amortised O(1), inserting anywhere and
// both look-ups O(log n) plus one chunk, whatever the number of rows.
class HeightIndex {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::int64_t total() const { return total_; }

  void clear();
  // One row per key, in order, each estimated at `height`.
  void assign(const std::vector<std::size_t>& keys, int height) {
    assign(keys.size(), height, [&](std::size_t i) { return keys[i]; });
  }
  // `count` rows estimated at `height`, the k-th keyed `key_of(k)` (called in order).
  template <class KeyOf>
  void assign(std::size_t count, int height, KeyOf key_of) {
    clear();
    // Chunks start three quarters full: room for inserts before the first split.
    const std::size_t fill = chunk_limit * 3 / 4;
    for (std::size_t k = 0; k < count; ++k) {
      if (k % fill == 0) chunks_.emplace_back();
      chunks_.back().insert(chunks_.back().size(), -height, key_of(k));
    }
    size_ = count;
    total_ = static_cast<std::int64_t>(count) * height;
    rebuild_trees();
  }
  // Keys are below 2^32.
  void insert(std::size_t index, int height, bool measured, std::size_t key);
  void push_back(int height, bool measured, std::size_t key) {
    insert(size_, height, measured, key);
  }
  void set(std::size_t index, int height, bool measured);

  int height(std::size_t index) const;
  std::size_t key(std::size_t index) const;
  bool measured(std::size_t index) const;
  // Every row keeps its height as an estimate (after the width changed, say).
  void forget_measures();

  // The sum of the heights of the rows before `index` (total() for size()).
  std::int64_t top(std::size_t index) const;
  // The row whose span holds `y`: 0 above the first, the last row below the end. Not empty.
  std::size_t row_at(std::int64_t y) const;

  // The bytes the index holds, beside itself.
  std::size_t capacity_bytes() const;

 private:
  // Most rows one chunk holds before it splits in two.
  static constexpr std::size_t chunk_limit = 1024;

  // Prefix sums over the chunks, one tree per quantity.
  struct Fenwick {
    std::vector<std::int64_t> tree;  // 1-based in meaning, 0-based in storage
    void rebuild(const std::vector<std::int64_t>& values);
    void push_back(std::int64_t value);
    void add(std::size_t index, std::int64_t delta);
    std::int64_t prefix(std::size_t count) const;  // the sum of the first `count` values
    // The first index whose prefix sum including it exceeds `target` (size() when none).
    std::size_t upper_bound(std::int64_t target) const;
  };

  // The chunk holding row `index` (the last chunk for size()) and the rows before it.
  std::size_t chunk_of(std::size_t index, std::size_t& first_row) const;
  void rebuild_trees();

  std::vector<HeightChunk> chunks_;
  Fenwick counts_;
  Fenwick sums_;
  std::size_t size_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace client::view
