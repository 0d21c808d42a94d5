#include "core/picture_header.hpp"

#include <algorithm>
#include <cstddef>

#include "core/jpeg_markers.hpp"

namespace client::core {
namespace {

std::uint32_t byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}
std::uint32_t big16(std::string_view b, std::size_t at) {
  return byte(b, at) << 8 | byte(b, at + 1);
}
std::uint32_t big32(std::string_view b, std::size_t at) {
  return big16(b, at) << 16 | big16(b, at + 2);
}
std::uint32_t little16(std::string_view b, std::size_t at) {
  return byte(b, at) | byte(b, at + 1) << 8;
}
std::uint32_t little24(std::string_view b, std::size_t at) {
  return little16(b, at) | byte(b, at + 2) << 16;
}
std::uint32_t little32(std::string_view b, std::size_t at) {
  return little16(b, at) | little16(b, at + 2) << 16;
}

// The signature, then the IHDR chunk: length, type, width, height.
PictureHeader png(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return {PictureFormat::png};
  return {PictureFormat::png, big32(b, 16), big32(b, 20)};
}

// The logical screen, unless it is far larger than the first frame, which then decides; as the
// toolkit's reader takes it (a screen of 0 is also taken from the frame). A first frame further
// than the step limit leaves the screen.
PictureHeader gif(std::string_view b) {
  if (b.size() < 13) return {PictureFormat::gif};
  std::int64_t width = little16(b, 6), height = little16(b, 8);
  const std::uint32_t flags = byte(b, 10);
  std::size_t at = 13 + ((flags & 0x80) ? 3 * (std::size_t{2} << (flags & 7)) : 0);
  for (int steps = 0; steps < header_step_limit && at < b.size(); ++steps) {
    const std::uint32_t introducer = byte(b, at);
    if (introducer == 0x2C) {  // the first frame: left, top, width, height
      if (b.size() - at < 10) return {PictureFormat::gif};
      const std::int64_t left = little16(b, at + 1), top = little16(b, at + 3);
      const std::int64_t frame_width = little16(b, at + 5), frame_height = little16(b, at + 7);
      if (width / 10 > std::max<std::int64_t>(frame_width, 200) || width == 0)
        width = left + frame_width;
      if (height / 10 > std::max<std::int64_t>(frame_height, 200) || height == 0)
        height = top + frame_height;
      return {PictureFormat::gif, width, height};
    }
    if (introducer != 0x21) return {PictureFormat::gif};  // the trailer, or no GIF: no frame
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    for (; at < b.size() && steps < header_step_limit; ++steps) {
      const std::size_t length = byte(b, at);
      at += 1 + length;
      if (length == 0) break;
    }
  }
  if (at < b.size() && width > 0 && height > 0) return {PictureFormat::gif, width, height};
  return {PictureFormat::gif};  // cut short before its first frame
}

PictureHeader jpeg(std::string_view b) {
  constexpr std::size_t gap_limit = 4096;  // stray bytes between two segments
  JpegSegments segments(b, gap_limit);
  for (int steps = 0; steps < header_step_limit; ++steps) {
    const auto segment = segments.next();
    if (!segment || segment->marker == 0xDA) break;  // a scan before any frame: none comes
    if (is_start_of_frame(segment->marker)) {
      if (segment->payload.size() < 5) break;
      return {PictureFormat::jpeg, big16(segment->payload, 3), big16(segment->payload, 1)};
    }
  }
  return {PictureFormat::jpeg};
}

// RIFF, its size, WEBP, then the first chunk: lossy, lossless, or the extended header's canvas.
PictureHeader webp(std::string_view b) {
  if (b.size() >= 30 && b.substr(12, 4) == "VP8 " && b.substr(23, 3) == "\x9d\x01\x2a")
    return {PictureFormat::webp, little16(b, 26) & 0x3fff, little16(b, 28) & 0x3fff};
  if (b.size() >= 25 && b.substr(12, 4) == "VP8L" && byte(b, 20) == 0x2f) {
    const std::uint32_t bits = little32(b, 21);
    return {PictureFormat::webp, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
  }
  if (b.size() >= 30 && b.substr(12, 4) == "VP8X")
    return {PictureFormat::webp, std::int64_t{little24(b, 24)} + 1,
            std::int64_t{little24(b, 27)} + 1};
  return {PictureFormat::webp};
}

}  // namespace

std::optional<PictureHeader> read_picture_header(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return gif(bytes);
  if (bytes.starts_with("\xff\xd8")) return jpeg(bytes);
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
    return webp(bytes);
  return std::nullopt;
}

}  // namespace client::core
