/*
 * Builds the first bytes of PNG, GIF, JPEG and WebP pictures by hand and checks the format and
 * size read_picture_header() finds in them. Small helpers write numbers in each format's byte
 * order, others assemble blocks and segments, and the table at the end combines them into whole,
 * cut or misleading headers. Each case ends in one of three ways: format and size, the format
 * alone, or nothing for other data.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/picture_header.hpp"

namespace client::core {
namespace {

// Low byte first, as GIF and WebP store numbers: 300 is 2c 01, where big16() gives 01 2c. Both
// hold values up to 65535.
std::string little16(int v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}
std::string big16(int v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}
std::string big32(long v) {
  return big16(static_cast<int>(v >> 16)) + big16(v & 0xffff);
}
std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += s;
  return out;
}

std::string png(long width, long height) {
  // The size ends at byte 24: 8 of signature, 4 of length, 4 of type and 4 for each side. Cut to
  // 20 bytes, the width is whole but the height is missing. Strings with zero bytes in them are
  // given a length, since a plain literal would end at the first zero.
  return std::string("\x89PNG\r\n\x1a\n") + big32(13) + "IHDR" + big32(width) + big32(height) +
         std::string("\x08\x02\0\0\0", 5);
}

// A GIF without colour table: its logical screen, then `blocks` and the trailer.
std::string gif(int width, int height, const std::string& blocks) {
  return "GIF89a" + little16(width) + little16(height) + std::string(3, '\0') + blocks + ";";
}
// Fifteen bytes: the comma, position and size, then a tiny block of image data and its terminator,
// so that another frame or the trailer can follow directly.
std::string frame(int left, int top, int width, int height) {
  return "," + little16(left) + little16(top) + little16(width) + little16(height) +
         std::string("\0\x02\x02\x4c\x01\0", 6);
}
// A comment extension of 5-byte pieces, each led by its length, closed by a zero length. With
// header_step_limit pieces it puts the frame behind it out of the reader's reach.
std::string comment(int pieces) {
  return "!\xfe" + repeat("\x05hello", pieces) + '\0';
}

// The length counts its own two bytes but not the marker: a payload of 14 gives 16.
std::string segment(char marker, const std::string& payload) {
  return std::string("\xff") + marker + big16(static_cast<int>(payload.size()) + 2) + payload;
}
// JPEG puts the height before the width, the reverse of the argument order.
std::string frame_header(char marker, int width, int height) {
  return segment(marker, "\x08" + big16(height) + big16(width) + "\x01\x01\x11\x00");
}
std::string jpeg(const std::string& segments) {
  return "\xff\xd8" + segments + "\xff\xd9";
}

// The RIFF size stays zero, and so do the chunk sizes in the table. Lossy sizes use the low 14
// bits, so 0xc000 | 300 reads as 300. The other two forms store each side less one: 3f 1f 00 is
// 7999 and means 8000.
std::string webp(const std::string& chunk) {
  return "RIFF" + std::string(4, '\0') + "WEBP" + chunk;
}

struct Case {
  const char* name;
  std::string bytes;
  // Nothing means no known format. A header with only the format set means that the format was
  // recognised but no size was found.
  std::optional<PictureHeader> expected;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class PictureHeaders : public ::testing::TestWithParam<Case> {};

TEST_P(PictureHeaders, DeclareTheirSize) {
  const auto& c = GetParam();
  const auto header = read_picture_header(c.bytes);
  // Once both sides agree on having a value, the one check of header below covers expected too.
  ASSERT_EQ(header.has_value(), c.expected.has_value());
  if (!header) return;
  EXPECT_EQ(header->format, c.expected->format);
  EXPECT_EQ(header->width, c.expected->width);
  EXPECT_EQ(header->height, c.expected->height);
}

using F = PictureFormat;
const std::string app0 = segment('\xe0', std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const std::string table = segment('\xdb', std::string(65, '\x01'));
// The two bytes at the end are scan data, outside the segment's length. A scan ends the search: a
// frame header after it is not used.
const std::string scan = segment('\xda', std::string("\x01\x01\0\0\x3f\0", 6)) + "\x12\x34";

// The GIF rows fix how screen and first frame combine. A zero side comes from the frame, offset
// included: 5 + 10 = 15 and 6 + 10 = 16. Each side is decided by itself, so a 0 x 7 screen with a
// 9 x 9 frame gives 9 x 7. A 300 x 200 screen stands around a 10 x 10 frame, but 5000 x 5000 gives
// way to 103 x 104. In the colour table row, the low bits of 0x81 are 1, which means 4 colours of
// 3 bytes: the 12 bytes to skip.
INSTANTIATE_TEST_SUITE_P(
    , PictureHeaders,
    ::testing::Values(
        Case{"png", png(640, 480), PictureHeader{F::png, 640, 480}},
        Case{"png as large as it can say", png(0x7fffffff, 1),
             PictureHeader{F::png, 0x7fffffff, 1}},
        Case{"png cut short", png(640, 480).substr(0, 20), PictureHeader{F::png}},
        Case{"png without IHDR first",
             std::string("\x89PNG\r\n\x1a\n") + big32(0) + "IEND" + std::string(8, '\0'),
             PictureHeader{F::png}},
        Case{"gif: its screen", gif(300, 200, frame(0, 0, 10, 10)),
             PictureHeader{F::gif, 300, 200}},
        Case{"gif: empty screen, the frame's extent", gif(0, 0, frame(5, 6, 10, 10)),
             PictureHeader{F::gif, 15, 16}},
        Case{"gif: a screen far larger than its frame", gif(5000, 5000, frame(3, 4, 100, 100)),
             PictureHeader{F::gif, 103, 104}},
        Case{"gif: extensions before the frame", gif(0, 7, comment(3) + frame(0, 0, 9, 9)),
             PictureHeader{F::gif, 9, 7}},
        Case{"gif: a global colour table before the frame",
             "GIF87a" + little16(0) + little16(0) + std::string("\x81\0\0", 3) +
                 std::string(12, '\x7f') + frame(0, 0, 4, 3),
             PictureHeader{F::gif, 4, 3}},
        Case{"gif: many frames, the first decides",
             gif(0, 0, frame(0, 0, 2, 1) + repeat(frame(0, 0, 900, 900), 1000)),
             PictureHeader{F::gif, 2, 1}},
        Case{"gif: no frame", gif(10, 10, comment(1)), PictureHeader{F::gif}},
        Case{"gif: cut short", gif(10, 10, frame(0, 0, 1, 1)).substr(0, 16), PictureHeader{F::gif}},
        // The first frame beyond the step limit: the screen stands.
        Case{"gif: a frame too far", gif(30, 20, comment(header_step_limit) + frame(0, 0, 1, 1)),
             PictureHeader{F::gif, 30, 20}},
        Case{"gif: a frame too far, no screen",
             gif(0, 0, comment(header_step_limit) + frame(0, 0, 1, 1)), PictureHeader{F::gif}},
        Case{"jpeg", jpeg(app0 + table + frame_header('\xc0', 640, 480) + scan),
             PictureHeader{F::jpeg, 640, 480}},
        Case{"jpeg: progressive, fill bytes before its frame",
             jpeg(app0 + "\xff\xff" + frame_header('\xc2', 7999, 7999) + scan),
             PictureHeader{F::jpeg, 7999, 7999}},
        Case{"jpeg: stray bytes before its frame",
             jpeg(app0 + std::string(100, '\x01') + frame_header('\xc1', 3, 2)),
             PictureHeader{F::jpeg, 3, 2}},
        Case{"jpeg: more than 4 KiB of stray bytes",
             jpeg(app0 + std::string(5000, '\x01') + frame_header('\xc1', 3, 2)),
             PictureHeader{F::jpeg}},
        Case{"jpeg: a table is no frame",
             jpeg(segment('\xc4', "huffman") + frame_header('\xc0', 5, 6)),
             PictureHeader{F::jpeg, 5, 6}},
        Case{"jpeg: a scan before any frame", jpeg(app0 + scan + frame_header('\xc0', 5, 6)),
             PictureHeader{F::jpeg}},
        Case{"jpeg: segments past the step limit",
             jpeg(repeat(segment('\xe1', ""), header_step_limit) + frame_header('\xc0', 5, 6)),
             PictureHeader{F::jpeg}},
        Case{"jpeg: cut short in a segment", jpeg(app0 + table).substr(0, 30),
             PictureHeader{F::jpeg}},
        Case{"webp: lossy",
             webp("VP8 " + std::string(4, '\0') + "\x10\x20\x30\x9d\x01\x2a" +
                  little16(0xc000 | 300) + little16(200)),
             PictureHeader{F::webp, 300, 200}},
        Case{"webp: lossless",
             webp("VP8L" + std::string(4, '\0') + "\x2f" +
                  std::string("\x2b\x01\x32\x00", 4)),  // 300 x 201, 14 bits each
             PictureHeader{F::webp, 300, 201}},
        Case{"webp: extended",
             webp("VP8X" + std::string(8, '\0') + std::string("\x3f\x1f\0\x0f\x27\0", 6)),
             PictureHeader{F::webp, 8000, 10000}},
        Case{"webp: an unknown chunk", webp("ALPH" + std::string(20, '\0')),
             PictureHeader{F::webp}},
        Case{"bmp: another format", "BM" + std::string(60, '\0'), std::nullopt},
        Case{"text", "<html>404</html>", std::nullopt}, Case{"nothing", "", std::nullopt}));

}  // namespace
}  // namespace client::core
