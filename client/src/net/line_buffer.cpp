#include "net/line_buffer.hpp"

#include <algorithm>

namespace client::net {
namespace {

// Room kept between lines; more than this is given back once no long line needs it.
constexpr std::size_t kept_capacity = std::size_t{64} << 10;

}  // namespace

LineBuffer::LineBuffer(std::size_t max_line_bytes) : max_line_(max_line_bytes) {}

std::span<char> LineBuffer::prepare(std::size_t size) {
  // Drop what was handed out, so a long partial line is moved at most once per line.
  if (begin_ > 0) {
    std::copy(data_.begin() + static_cast<std::ptrdiff_t>(begin_),
              data_.begin() + static_cast<std::ptrdiff_t>(end_), data_.begin());
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  if (data_.capacity() > kept_capacity && end_ + size <= kept_capacity) {
    // A large line has gone: give its memory back.
    std::string smaller(data_.data(), end_);
    smaller.reserve(kept_capacity);
    data_.swap(smaller);
  }
  // Only growth writes the new room (resize fills it): the bytes behind end_ are scratch.
  if (data_.size() < end_ + size) data_.resize(end_ + size);
  return {data_.data() + end_, size};
}

void LineBuffer::commit(std::size_t count) {
  end_ = std::min(end_ + count, data_.size());
}

void LineBuffer::start_dropping() {
  dropped_ = dropped_.value_or(0) + (end_ - begin_);
  begin_ = scanned_ = end_;
}

std::optional<LineItem> LineBuffer::next_line() {
  const std::string_view pending(data_.data() + scanned_, end_ - scanned_);
  const auto feed = pending.find('\n');
  if (feed == std::string_view::npos) {
    scanned_ = end_;
    if (dropped_ || end_ - begin_ > max_line_) start_dropping();
    return std::nullopt;
  }
  const std::size_t length = scanned_ + feed - begin_;
  if (dropped_ || length > max_line_) {
    const OverlongLine overlong{dropped_.value_or(0) + length};
    dropped_.reset();
    begin_ = scanned_ = scanned_ + feed + 1;
    return overlong;
  }
  std::string_view line(data_.data() + begin_, length);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  begin_ = scanned_ = scanned_ + feed + 1;
  return line;
}

std::optional<LineItem> LineBuffer::take_rest() {
  const std::string_view rest(data_.data() + begin_, end_ - begin_);
  begin_ = scanned_ = end_;
  if (dropped_ || rest.size() > max_line_) {
    const OverlongLine overlong{dropped_.value_or(0) + rest.size()};
    dropped_.reset();
    return overlong;
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

}  // namespace client::net
