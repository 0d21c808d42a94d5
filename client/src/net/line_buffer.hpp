#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace client {

// Bytes read from the server, cut into lines. Lines have no length limit; a partial line stays
// until the rest arrives. Views handed out stay valid until the next call to prepare().
class LineBuffer {
 public:
  // Room for up to `size` more bytes at the end; commit() keeps the first `count` of them.
  std::span<char> prepare(std::size_t size);
  void commit(std::size_t count);

  // The next complete line, without its line feed and a carriage return just before it.
  std::optional<std::string_view> next_line();

  // Everything after the last line feed, taken out of the buffer: the last line of a stream
  // that ended without one.
  std::string_view take_rest();

 private:
  std::string data_;
  std::size_t begin_ = 0;    // start of the bytes not yet handed out
  std::size_t scanned_ = 0;  // no line feed in [begin_, scanned_)
  std::size_t end_ = 0;      // end of the committed bytes; data_ may hold prepared room beyond
};

}  // namespace client
