#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace client::core {

// Room for what a store keeps for the whole run, handed out in pieces of up to `block_size`
// bytes cut from blocks of that size and never given back before the owner goes.
//
// Where the system offers them (Linux with transparent huge pages on request), the blocks are
// huge pages: filling a block then costs one page fault instead of 512. On a virtual machine a
// fault costs microseconds, so a store that takes a message a microsecond spent a third of its
// time faulting in 4 KiB pages one by one.
class BulkPages {
 public:
  static constexpr std::size_t block_size = std::size_t{2} << 20;

  BulkPages() = default;
  BulkPages(const BulkPages&) = delete;
  BulkPages& operator=(const BulkPages&) = delete;

  // `bytes` (at most block_size, a multiple of 16) of fresh memory, aligned to 16 bytes. What
  // is left at the end of a block too small for a piece stays unused.
  char* take(std::size_t bytes);

  // What the blocks hold, handed out or not: memory outside the heap.
  std::size_t block_bytes() const { return blocks_.size() * block_size; }

 private:
  struct Release {
    void operator()(char* block) const;
  };
  std::vector<std::unique_ptr<char, Release>> blocks_;
  std::size_t used_ = block_size;  // of the last block
};

}  // namespace client::core
