#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/message_records.hpp"

namespace client::core {

// A channel's messages in time order, as their places in arrival order ("slots"); of equal
// timestamps the one that came first stays first.
//
// While every message came in order the time order is the arrival order, and nothing is kept.
// From the first message that lands before another on, the order is a list of blocks: a block
// is either a run of consecutive slots (two numbers, however long: live messages appended at the
// end) or at most 256 slots listed one by one (where older messages were put in between). A
// message lands in its place by moving at most one block of slots, so a history that arrives
// newest first costs about as little per message as live messages at the end.
//
// Reading by index finds the block through start counts that are brought up to date when first
// needed after a change, and starts from the block of the previous read: even reading changes
// internal bookkeeping, so not for two threads at once.
class TimeOrder {
 public:
  std::size_t size() const { return size_; }
  // The slot at `index` (< size()) in time order.
  std::uint32_t slot(std::size_t index) const;
  // The index in time order of `slot` (< size()).
  std::size_t index_of(std::uint32_t slot, const MessageRecords& records) const;
  // Puts the newest slot, records.size() - 1, behind the last slot whose record is not later.
  void insert(const MessageRecords& records);

  std::size_t capacity_bytes() const;

 private:
  // Most slots a listed block holds: few blocks to search and to shift when one splits, little
  // to move inside a block.
  static constexpr std::size_t block_capacity = 256;

  struct Block {
    std::vector<std::uint32_t> listed;  // the slots one by one; empty: a run
    std::uint32_t first = 0;            // a run's slots: first, first + 1, ..., first + count - 1
    std::uint32_t count = 0;
    mutable std::size_t start = 0;  // the index of the first slot; see starts_valid_

    bool run() const { return listed.empty(); }
    std::size_t size() const { return run() ? count : listed.size(); }
    std::uint32_t at(std::size_t offset) const {
      return run() ? first + static_cast<std::uint32_t>(offset) : listed[offset];
    }
    std::uint32_t last() const { return at(size() - 1); }
  };

  static Block run_of(std::uint32_t first, std::uint32_t count) {
    return {.listed = {}, .first = first, .count = count};
  }
  bool appends(std::size_t block, std::uint32_t slot) const;
  void append(std::size_t block, std::uint32_t slot);
  void insert_at(std::size_t block, std::size_t offset, std::uint32_t slot);
  void split_run(std::size_t block, std::size_t offset, std::uint32_t slot);
  void insert_block(std::size_t at, Block block);
  void update_starts() const;
  std::size_t block_of(std::size_t index) const;

  std::vector<Block> blocks_;  // empty: the time order is the arrival order
  std::size_t size_ = 0;
  mutable std::size_t starts_valid_ = 0;  // blocks below this one have the right start
  mutable std::size_t read_hint_ = 0;     // the block of the last read by index
};

}  // namespace client::core
