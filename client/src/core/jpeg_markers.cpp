/*
 * Walks the segments of a JPEG held in memory, without copying, and counts its scans on top of
 * that walk. Each call of `next` first lets `to_next_marker` move `at_` to a marker, then reads
 * the length there and steps past the segment. Having just returned a start of scan widens the
 * following search to all the remaining bytes. Once the walk has ended it stays ended.
 */
#include "core/jpeg_markers.hpp"

#include <algorithm>
#include <cstring>

namespace client::core {
namespace {

constexpr std::uint8_t start_of_image = 0xD8;
constexpr std::uint8_t end_of_image = 0xD9;
constexpr std::uint8_t start_of_scan = 0xDA;
constexpr std::uint8_t temporary = 0x01;  // TEM: a marker without a length

bool is_restart(std::uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

}  // namespace

JpegSegments::JpegSegments(std::string_view bytes, std::size_t gap_limit)
    : bytes_(bytes),
      gap_limit_(gap_limit),
      ended_(bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != 0xFF ||
             static_cast<std::uint8_t>(bytes[1]) != start_of_image) {}

bool is_start_of_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Puts `at_` on the 0xFF right before the next marker byte. Within a scan the whole rest may be
// searched; elsewhere only `gap_limit_` bytes (plus the 0xFF and the marker byte).
bool JpegSegments::to_next_marker() {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i]); };
  // With `at_` at 2 and a limit of 10 the window ends at 14: ten stray bytes, then 0xFF at 12 and
  // the marker at 13. Testing the limit against the size first keeps the sum from overflowing when
  // there is no limit.
  const std::size_t window = in_scan_ || gap_limit_ > bytes_.size()
                                 ? bytes_.size()
                                 : std::min(bytes_.size(), at_ + gap_limit_ + 2);
  std::size_t i = at_;
  while (i < window) {
    const void* found = std::memchr(bytes_.data() + i, 0xFF, window - i);
    if (!found) return false;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data());
    std::size_t m = i + 1;
    while (m < window && byte(m) == 0xFF)
      ++m;  // fill bytes
    if (m >= window) return false;
    if (byte(m) == 0x00 || is_restart(byte(m))) {  // data, or a restart within a scan
      i = m + 1;
      continue;
    }
    // After fill bytes, as in FF FF DB, this is the last 0xFF, so `next` finds the marker at `at_
    // + 1`.
    at_ = m - 1;
    return true;
  }
  return false;
}

std::optional<JpegSegments::Segment> JpegSegments::next() {
  if (ended_ || !to_next_marker()) {
    ended_ = true;
    return std::nullopt;
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i]); };
  const std::uint8_t marker = byte(at_ + 1);
  in_scan_ = false;
  if (marker == end_of_image) ended_ = true;
  if (marker == end_of_image || marker == start_of_image || marker == temporary) {
    at_ += 2;
    return Segment{marker, {}};
  }
  if (bytes_.size() - at_ < 4) {
    ended_ = true;
    return std::nullopt;
  }
  // The length is big-endian and counts its own two bytes: 00 11 is 17, so the payload has 15
  // bytes and `at_` moves on by 19, marker included.
  const std::size_t length = std::size_t{byte(at_ + 2)} << 8 | byte(at_ + 3);
  if (length < 2 || bytes_.size() - at_ - 2 < length) {
    ended_ = true;
    return std::nullopt;
  }
  const Segment segment{marker, bytes_.substr(at_ + 4, length - 2)};
  at_ += 2 + length;
  in_scan_ = marker == start_of_scan;
  return segment;
}

std::size_t count_jpeg_scans(std::string_view bytes, std::size_t limit) {
  JpegSegments segments(bytes);
  std::size_t scans = 0;
  while (const auto segment = segments.next()) {
    // With a limit of 2 the third scan raises the count to 3 and stops the walk, so a result above
    // the limit means "too many", not the full number.
    if (segment->marker == start_of_scan && ++scans > limit) break;
  }
  return scans;
}

}  // namespace client::core
