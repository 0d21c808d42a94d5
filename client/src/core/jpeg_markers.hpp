#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace client::core {

// The segments of a JPEG file, from its start-of-image marker on, walked by their lengths. Bytes
// between segments are stepped over the way the usual decoders do (fill bytes, stray data, and
// after a start of scan its entropy-coded data, where a 0xFF followed by 0x00 or a restart marker
// is data), but at most `gap_limit` of them in one gap outside a scan: a header is read in a
// bounded number of steps whatever the file holds.
class JpegSegments {
 public:
  struct Segment {
    std::uint8_t marker;       // the byte after 0xFF: 0xC0 for a baseline frame, 0xDA a scan…
    std::string_view payload;  // after the length field; empty for markers that have none
  };

  static constexpr std::size_t no_gap_limit = SIZE_MAX;

  explicit JpegSegments(std::string_view bytes, std::size_t gap_limit = no_gap_limit);

  // The next segment: nothing at the end of the bytes, after an end of image, when a segment
  // runs past the end, when a gap is longer than the limit, or when the bytes do not start as a
  // JPEG does (0xFF 0xD8).
  std::optional<Segment> next();

 private:
  bool to_next_marker();

  std::string_view bytes_;
  std::size_t gap_limit_;
  std::size_t at_ = 2;  // after the start of image
  bool in_scan_ = false;
  bool ended_;
};

// Whether `marker` starts a frame (SOF0 to SOF15 without DHT, JPG and DAC): its payload holds
// the precision, then the height and the width.
bool is_start_of_frame(std::uint8_t marker);

// The scans of the JPEG's first image (start-of-scan markers before its end), counted up to
// `limit + 1`: past the limit the rest of the file is not read.
std::size_t count_jpeg_scans(std::string_view bytes, std::size_t limit);

}  // namespace client::core
