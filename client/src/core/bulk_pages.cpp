#include "core/bulk_pages.hpp"

#include <cassert>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace client::core {
namespace {

#if defined(__linux__)

// A block aligned to its size, so the kernel can back it with one huge page: map twice the
// size and give back what lies outside the aligned middle.
char* new_block() {
  constexpr std::size_t size = BulkPages::block_size;
  void* mapped =
      mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = (size - address % size) % size;
  if (head > 0) munmap(start, head);
  munmap(start + head + size, size - head);
  // Only a request: where huge pages are off, the block is ordinary memory.
  madvise(start + head, size, MADV_HUGEPAGE);
  return start + head;
}

void free_block(char* block) {
  munmap(block, BulkPages::block_size);
}

#else

char* new_block() {
  return static_cast<char*>(::operator new(BulkPages::block_size));
}

void free_block(char* block) {
  ::operator delete(block);
}

#endif

}  // namespace

void BulkPages::Release::operator()(char* block) const {
  free_block(block);
}

char* BulkPages::take(std::size_t bytes) {
  assert(bytes <= block_size && bytes % 16 == 0);
  if (block_size - used_ < bytes) {
    std::unique_ptr<char, Release> block(new_block());
    blocks_.push_back(std::move(block));
    used_ = 0;
  }
  char* piece = blocks_.back().get() + used_;
  used_ += bytes;
  return piece;
}

}  // namespace client::core
