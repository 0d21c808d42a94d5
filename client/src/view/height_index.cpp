/*
 * Maps between row numbers and vertical positions, with the rows held in chunks. Two Fenwick
 * trees, one over the chunks' row counts and one over their height sums, find the right chunk in
 * logarithmic time, and the chunk finishes the lookup. A change goes into the chunk, the trees and
 * the totals together, since the next lookup relies on all of them agreeing.
 */
#include "view/height_index.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace client::view {

void HeightIndex::Fenwick::rebuild(const std::vector<std::int64_t>& values) {
  tree = values;
  const std::size_t n = tree.size();
  // Node `j` is complete when reached, so it can be added to its parent at once. `j & (~j + 1)` is
  // the lowest set bit of `j`, the number of values the node covers.
  for (std::size_t j = 1; j <= n; ++j) {
    const std::size_t parent = j + (j & (~j + 1));
    if (parent <= n) tree[parent - 1] += tree[j - 1];
  }
}

void HeightIndex::Fenwick::push_back(std::int64_t value) {
  const std::size_t j = tree.size() + 1;
  // The node also covers earlier values, taken from the tree: node 6 covers two, hence the value
  // plus prefix(5) - prefix(4).
  tree.push_back(value + prefix(j - 1) - prefix(j - (j & (~j + 1))));
}

void HeightIndex::Fenwick::add(std::size_t index, std::int64_t delta) {
  for (std::size_t j = index + 1; j <= tree.size(); j += j & (~j + 1))
    tree[j - 1] += delta;
}

std::int64_t HeightIndex::Fenwick::prefix(std::size_t count) const {
  std::int64_t sum = 0;
  for (std::size_t j = count; j > 0; j -= j & (~j + 1))
    sum += tree[j - 1];
  return sum;
}

// Counts the leading values that fit in `target`, which needs values that are not negative. With
// counts 3, 5, 2 and target 3 it gives 1: row 3 is the first row of the second chunk.
std::size_t HeightIndex::Fenwick::upper_bound(std::int64_t target) const {
  std::size_t position = 0;
  for (std::size_t step = std::bit_floor(tree.size()); step > 0; step >>= 1) {
    if (position + step <= tree.size() && tree[position + step - 1] <= target) {
      position += step;
      target -= tree[position - 1];
    }
  }
  return position;
}

void HeightIndex::clear() {
  chunks_.clear();
  counts_.tree.clear();
  sums_.tree.clear();
  size_ = 0;
  total_ = 0;
}

void HeightIndex::rebuild_trees() {
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> sums;
  counts.reserve(chunks_.size());
  sums.reserve(chunks_.size());
  for (const auto& chunk : chunks_) {
    counts.push_back(static_cast<std::int64_t>(chunk.size()));
    sums.push_back(chunk.sum());
  }
  counts_.rebuild(counts);
  sums_.rebuild(sums);
}

std::size_t HeightIndex::chunk_of(std::size_t index, std::size_t& first_row) const {
  // An append belongs to the last chunk, while the tree search would give a number past it. There
  // must be at least one chunk.
  if (index >= size_) {
    first_row = size_ - chunks_.back().size();
    return chunks_.size() - 1;
  }
  const std::size_t chunk = counts_.upper_bound(static_cast<std::int64_t>(index));
  first_row = static_cast<std::size_t>(counts_.prefix(chunk));
  return chunk;
}

void HeightIndex::insert(std::size_t index, int height, bool measured, std::size_t key) {
  // Rows appended at the end fill a fresh chunk rather than splitting a full one.
  if (chunks_.empty() || (index == size_ && chunks_.back().size() >= chunk_limit)) {
    chunks_.emplace_back();
    counts_.push_back(0);
    sums_.push_back(0);
  }
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  auto& chunk = chunks_[c];
  chunk.insert(index - first, measured ? height : -height, key);
  ++size_;
  total_ += height;
  if (chunk.size() <= chunk_limit) {
    counts_.add(c, 1);
    sums_.add(c, height);
    return;
  }
  // Split in halves; the trees are rebuilt, once every half a chunk of inserts at one place.
  auto upper = chunk.split();
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(upper));
  rebuild_trees();
}

void HeightIndex::set(std::size_t index, int height, bool measured) {
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  auto& chunk = chunks_[c];
  // Taken while the chunk still has the old height: going from 20 to 35 adds 15 to the sums.
  const std::int64_t delta = height - std::abs(chunk.stored(index - first));
  chunk.set(index - first, measured ? height : -height);
  sums_.add(c, delta);
  total_ += delta;
}

int HeightIndex::height(std::size_t index) const {
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  return std::abs(chunks_[c].stored(index - first));
}

std::size_t HeightIndex::key(std::size_t index) const {
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  return chunks_[c].key(index - first);
}

bool HeightIndex::measured(std::size_t index) const {
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  return chunks_[c].stored(index - first) >= 0;
}

// Only signs change, so the trees and the total still hold.
void HeightIndex::forget_measures() {
  for (auto& chunk : chunks_)
    chunk.forget_measures();
}

std::int64_t HeightIndex::top(std::size_t index) const {
  if (index >= size_) return total_;
  std::size_t first = 0;
  const std::size_t c = chunk_of(index, first);
  return sums_.prefix(c) + chunks_[c].top(index - first);
}

std::size_t HeightIndex::row_at(std::int64_t y) const {
  if (y <= 0) return 0;
  if (y >= total_) return size_ - 1;
  // `y` is now strictly between 0 and the total, so the search ends on an existing chunk, which
  // gets `y` relative to its own top.
  const std::size_t c = sums_.upper_bound(y);
  const std::size_t first = static_cast<std::size_t>(counts_.prefix(c));
  return first + chunks_[c].row_at(y - sums_.prefix(c));
}

std::size_t HeightIndex::capacity_bytes() const {
  // Counts the chunk objects themselves, since each chunk reports only its lists.
  std::size_t bytes = chunks_.capacity() * sizeof(HeightChunk) +
                      (counts_.tree.capacity() + sums_.tree.capacity()) * sizeof(std::int64_t);
  for (const auto& chunk : chunks_)
    bytes += chunk.capacity_bytes();
  return bytes;
}

}  // namespace client::view
