#include "line_buffer.hpp"

#include <algorithm>

namespace client {

std::span<char> LineBuffer::prepare(std::size_t size) {
  // Drop what was handed out, so a long partial line is moved at most once per line.
  if (begin_ > 0) {
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(begin_),
              data_.begin() + static_cast<std::ptrdiff_t>(end_), data_.begin());
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  data_.resize(end_ + size);
  return {data_.data() + end_, size};
}

void LineBuffer::commit(std::size_t count) {
  end_ = std::min(end_ + count, data_.size());
}

std::optional<std::string_view> LineBuffer::next_line() {
  const std::string_view pending(data_.data() + scanned_, end_ - scanned_);
  const auto feed = pending.find('\n');
  if (feed == std::string_view::npos) {
    scanned_ = end_;
    return std::nullopt;
  }
  std::string_view line(data_.data() + begin_, scanned_ + feed - begin_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  begin_ = scanned_ = scanned_ + feed + 1;
  return line;
}

std::string_view LineBuffer::take_rest() {
  const std::string_view rest(data_.data() + begin_, end_ - begin_);
  begin_ = scanned_ = end_;
  return rest;
}

}  // namespace client
