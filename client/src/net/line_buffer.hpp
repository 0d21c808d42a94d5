#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace client::net {

// A line longer than the buffer's limit: its bytes were dropped as they came, only their number
// is known (the bytes before its line feed).
struct OverlongLine {
  std::size_t length = 0;
  friend bool operator==(const OverlongLine&, const OverlongLine&) = default;
};

// A complete line (without its line feed and a carriage return just before it), or the length
// of one that was too long to keep.
using LineItem = std::variant<std::string_view, OverlongLine>;

// The longest line kept by default: far beyond any packet a chat server sends, and a bound on
// what a server that never ends its line can make the client hold.
inline constexpr std::size_t default_max_line_bytes = std::size_t{16} << 20;

// Bytes read from the server, cut into lines. A partial line stays until the rest arrives, as
// long as it is within `max_line_bytes` (counted before its line feed); a longer one is dropped
// as it arrives, up to its line feed, and reported as an OverlongLine. Views handed out stay
// valid until the next call to prepare(). After a large line its memory is given back.
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t max_line_bytes = default_max_line_bytes);

  // Room for up to `size` more bytes at the end; commit() keeps the first `count` of them.
  std::span<char> prepare(std::size_t size);
  void commit(std::size_t count);

  // The next complete line, or an overlong one once its line feed has arrived.
  std::optional<LineItem> next_line();

  // Everything after the last line feed, taken out of the buffer: the last line of a stream
  // that ended without one. Nothing when no byte is left.
  std::optional<LineItem> take_rest();

  // Bytes reserved now; stays near the longest recent line, not the longest ever seen.
  std::size_t capacity() const { return data_.capacity(); }

 private:
  // Drops the bytes of a line found to be too long.
  void start_dropping();

  std::string data_;
  std::size_t max_line_;
  std::size_t begin_ = 0;    // start of the bytes not yet handed out
  std::size_t scanned_ = 0;  // no line feed in [begin_, scanned_)
  std::size_t end_ = 0;      // end of the committed bytes; data_ may hold prepared room beyond
  std::optional<std::size_t> dropped_;  // while dropping an overlong line: its bytes so far
};

}  // namespace client::net
