/*
 * Packs texts into pages, each stored as its length in groups of seven bits followed by its bytes.
 * Adding picks a page and returns page and offset; reading decodes the length there and returns a
 * view without copying. Pages are not moved or reused, which keeps those views valid.
 */
#include "core/text_arena.hpp"

#include <cstring>

namespace client::core {

namespace {

// Must agree with the writing loop in `add`: a length of 300 takes 2 bytes.
std::size_t prefix_size(std::size_t length) {
  std::size_t bytes = 1;
  for (; length >= 0x80; length >>= 7)
    ++bytes;
  return bytes;
}

}  // namespace

TextArena::Place TextArena::add(std::string_view text) {
  // The prefix counts towards the page: 65533 bytes plus 3 just fit, and 65534 do not.
  const std::size_t need = prefix_size(text.size()) + text.size();
  std::size_t page = current_;
  if (need > page_size) {
    // A page of its own; small texts keep filling the current one.
    page = pages_.size();
    own_pages_.push_back(std::make_unique_for_overwrite<char[]>(need));
    pages_.push_back({own_pages_.back().get(), need});
  } else if (pages_.empty() || used_ + need > page_size) {
    current_ = page = pages_.size();
    pages_.push_back({room_->take(page_size), page_size});
    // The rest of the previous page stays unused from here on.
    used_ = 0;
  }
  // A long text added first is page 0 and so also the current page; `used_` then passes page_size,
  // and the next small text opens a new page.
  const std::size_t offset = page == current_ ? used_ : 0;
  char* out = pages_[page].bytes + offset;
  // Low seven bits first, with the high bit set while more follow: 300 becomes AC 02.
  for (std::size_t length = text.size();; length >>= 7) {
    const auto low = static_cast<unsigned char>(length & 0x7f);
    if (length < 0x80) {
      *out++ = static_cast<char>(low);
      break;
    }
    *out++ = static_cast<char>(low | 0x80);
  }
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  if (page == current_) used_ += need;
  return {static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(offset)};
}

std::string_view TextArena::at(Place place) const {
  // The place must come from `add` on this same arena; nothing here checks it.
  const char* in = pages_[place.page].bytes + place.offset;
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    // Puts the groups back together: AC 02 gives 0x2C + (2 << 7) = 300.
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if (byte < 0x80) break;
  }
  return {in, length};
}

std::size_t TextArena::capacity_bytes() const {
  std::size_t bytes =
      pages_.capacity() * sizeof(Page) + own_pages_.capacity() * sizeof(own_pages_[0]);
  // The long texts' pages are listed here too, so one loop counts both kinds.
  for (const auto& page : pages_)
    bytes += page.size;
  return bytes;
}

}  // namespace client::core
