#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace client::core {

enum class PictureFormat { png, gif, jpeg, webp };

struct PictureHeader {
  PictureFormat format;
  // As declared; 0 x 0 when the bytes are of the format but declare no picture (cut short,
  // malformed, a GIF without a frame, a JPEG whose frame header is not found in time).
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Most steps a header is looked for in: segments of a JPEG before its frame header (real files
// have a few dozen, a large ICC profile or XMP packet in 64 KiB pieces a few hundred), blocks of
// a GIF before its first frame (an XMP packet comes in 255-byte pieces). A step costs a few
// nanoseconds, so the bound is generous.
inline constexpr int header_step_limit = 65536;

// The format and size declared by a picture's first bytes, for PNG, GIF, JPEG and WebP, read in
// a bounded number of steps whatever the file's length: a PNG's and a WebP's size stand at fixed
// places; a GIF's first frame (its size decides when the logical screen is empty or far larger,
// as the toolkit's reader takes it) and a JPEG's frame header are reached by jumping over whole
// blocks, at most `header_step_limit` of them (a GIF's first frame not reached by then leaves
// its logical screen). Nothing for any other format.
std::optional<PictureHeader> read_picture_header(std::string_view bytes);

}  // namespace client::core
