#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/bulk_pages.hpp"

namespace client::core {

// Texts kept for the whole run, packed into large pages instead of one heap block each. A text
// never moves once added, so a view of it stays valid as long as the arena. Each text is stored
// behind its length (one byte up to 127, more as needed), so a place is all a caller keeps.
// The pages come from `room`, which must outlive the arena.
class TextArena {
 public:
  explicit TextArena(BulkPages& room) : room_(&room) {}

  struct Place {
    std::uint32_t page = 0;
    std::uint32_t offset = 0;
  };

  Place add(std::string_view text);
  std::string_view at(Place place) const;

  // The bytes the pages hold, used or not.
  std::size_t capacity_bytes() const;

 private:
  // Large enough that the unused end of a page is lost in the noise; a text longer than this
  // gets a page of its own, from the heap.
  static constexpr std::size_t page_size = 64 * 1024;

  struct Page {
    char* bytes = nullptr;
    std::size_t size = 0;
  };

  BulkPages* room_;
  std::vector<Page> pages_;
  std::vector<std::unique_ptr<char[]>> own_pages_;  // the long texts' pages
  std::size_t current_ = 0;                         // the page that small texts go to
  std::size_t used_ = 0;                            // of pages_[current_]
};

}  // namespace client::core
