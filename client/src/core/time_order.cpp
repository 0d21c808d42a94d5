#include "core/time_order.hpp"

#include <algorithm>
#include <numeric>

namespace client::core {

namespace {

// Room for one more slot, never more than a block holds: a listed block grows as it fills.
void make_room(std::vector<std::uint32_t>& listed, std::size_t most) {
  if (listed.size() == listed.capacity())
    listed.reserve(std::min(most, std::max<std::size_t>(4, 2 * listed.size())));
}

}  // namespace

std::uint32_t TimeOrder::slot(std::size_t index) const {
  if (blocks_.empty()) return static_cast<std::uint32_t>(index);
  const auto& block = blocks_[block_of(index)];
  return block.at(index - block.start);
}

std::size_t TimeOrder::block_of(std::size_t index) const {
  if (starts_valid_ < blocks_.size()) update_starts();
  const auto holds = [&](std::size_t b) {
    return b < blocks_.size() && blocks_[b].start <= index &&
           index - blocks_[b].start < blocks_[b].size();
  };
  // Readers walk through neighbouring messages, either way: the block of the last read, or the
  // one beside it, spares the search.
  if (!holds(read_hint_)) {
    if (holds(read_hint_ + 1)) {
      ++read_hint_;
    } else if (read_hint_ > 0 && holds(read_hint_ - 1)) {
      --read_hint_;
    } else {
      const auto after = std::partition_point(blocks_.begin(), blocks_.end(),
                                              [&](const Block& b) { return b.start <= index; });
      read_hint_ = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    }
  }
  return read_hint_;
}

std::size_t TimeOrder::index_of(std::uint32_t slot, const MessageRecords& records) const {
  if (blocks_.empty()) return slot;
  // Equal timestamps keep their arrival order, so the slots ascend by (time, slot).
  const auto& key = records[slot];
  const auto before = [&](std::uint32_t other) {
    const auto& record = records[other];
    return earlier(record, key) || (!earlier(key, record) && other < slot);
  };
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                          [&](const Block& b) { return before(b.last()); });
  std::size_t low = 0;
  for (std::size_t high = block->size(); low < high;) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(block->at(middle)))
      low = middle + 1;
    else
      high = middle;
  }
  if (starts_valid_ < blocks_.size()) update_starts();
  return block->start + low;
}

void TimeOrder::insert(const MessageRecords& records) {
  const auto slot = static_cast<std::uint32_t>(records.size() - 1);
  const auto& record = records[slot];
  const auto later = [&](std::uint32_t other) { return earlier(record, records[other]); };
  if (blocks_.empty()) {
    if (size_ == 0 || !later(static_cast<std::uint32_t>(size_ - 1))) {
      ++size_;
      return;
    }
    // The first message out of order: the arrival order so far becomes one run.
    blocks_.push_back(run_of(0, static_cast<std::uint32_t>(size_)));
    starts_valid_ = 0;
    read_hint_ = 0;
  }
  ++size_;
  // Live messages come in order: the newest goes to the end without a search.
  if (!later(blocks_.back().last())) {
    append(blocks_.size() - 1, slot);
    return;
  }
  // The first block whose last slot is later, then the first later slot inside it.
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(),
                                          [&](const Block& b) { return !later(b.last()); });
  std::size_t low = 0;
  for (std::size_t high = block->size(); low < high;) {
    const std::size_t middle = low + (high - low) / 2;
    if (!later(block->at(middle)))
      low = middle + 1;
    else
      high = middle;
  }
  insert_at(static_cast<std::size_t>(block - blocks_.begin()), low, slot);
}

bool TimeOrder::appends(std::size_t block, std::uint32_t slot) const {
  const auto& b = blocks_[block];
  return b.run() ? b.first + b.count == slot : b.listed.size() < block_capacity;
}

void TimeOrder::append(std::size_t block, std::uint32_t slot) {
  auto& b = blocks_[block];
  if (b.run() && b.first + b.count == slot) {
    ++b.count;
  } else if (!b.run() && b.listed.size() < block_capacity) {
    make_room(b.listed, block_capacity);
    b.listed.push_back(slot);
  } else {
    insert_block(block + 1, run_of(slot, 1));
    return;
  }
  starts_valid_ = std::min(starts_valid_, block + 1);
}

void TimeOrder::insert_at(std::size_t block, std::size_t offset, std::uint32_t slot) {
  // In front of a block is also behind the one before it, where nothing has to move.
  if (offset == 0 && block > 0 && appends(block - 1, slot)) {
    append(block - 1, slot);
    return;
  }
  auto& b = blocks_[block];
  if (b.run()) {
    if (b.count > block_capacity) {
      split_run(block, offset, slot);
      return;
    }
    // A short run becomes a list, where what lands here next is one more slot.
    b.listed.resize(b.count);
    std::iota(b.listed.begin(), b.listed.end(), b.first);
    b.count = 0;
  }
  auto& listed = b.listed;
  if (listed.size() < block_capacity) {
    make_room(listed, block_capacity);
    listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(offset), slot);
    starts_valid_ = std::min(starts_valid_, block + 1);
    return;
  }
  // A full block. At either end a new block starts, so that messages arriving in order (either
  // way) fill whole blocks; in the middle the block splits in two halves.
  if (offset == 0 || offset == listed.size()) {
    insert_block(offset == 0 ? block : block + 1, run_of(slot, 1));
    return;
  }
  const auto half = static_cast<std::ptrdiff_t>(block_capacity / 2);
  Block upper;
  upper.listed.reserve(block_capacity);
  upper.listed.assign(listed.begin() + half, listed.end());
  listed.erase(listed.begin() + half, listed.end());
  const auto at = static_cast<std::ptrdiff_t>(offset);
  if (at <= half)
    listed.insert(listed.begin() + at, slot);
  else
    upper.listed.insert(upper.listed.begin() + (at - half), slot);
  insert_block(block + 1, std::move(upper));
}

// A long run is cut where the slot goes, and the slot stands between the two parts as a run of
// one: nothing is listed, whatever the run's length.
void TimeOrder::split_run(std::size_t block, std::size_t offset, std::uint32_t slot) {
  const Block whole = blocks_[block];
  const auto before = static_cast<std::uint32_t>(offset);
  std::vector<Block> parts;
  if (before > 0) parts.push_back(run_of(whole.first, before));
  parts.push_back(run_of(slot, 1));
  if (before < whole.count) parts.push_back(run_of(whole.first + before, whole.count - before));
  blocks_[block] = parts.front();
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, parts.begin() + 1,
                 parts.end());
  starts_valid_ = std::min(starts_valid_, block);
}

void TimeOrder::insert_block(std::size_t at, Block block) {
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
  starts_valid_ = std::min(starts_valid_, at);
}

void TimeOrder::update_starts() const {
  for (auto b = starts_valid_; b < blocks_.size(); ++b)
    blocks_[b].start = b == 0 ? 0 : blocks_[b - 1].start + blocks_[b - 1].size();
  starts_valid_ = blocks_.size();
}

std::size_t TimeOrder::capacity_bytes() const {
  std::size_t bytes = blocks_.capacity() * sizeof(Block);
  for (const auto& block : blocks_)
    bytes += block.listed.capacity() * sizeof(std::uint32_t);
  return bytes;
}

}  // namespace client::core
