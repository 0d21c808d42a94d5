/*
 * Builds small JPEG byte streams by hand and checks that JpegSegments steps from marker to marker
 * and that count_jpeg_scans stops early. The pictures cannot be decoded; only their segment
 * structure matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/jpeg_markers.hpp"

namespace client::core {
namespace {

// The length is stored high byte first and counts its own two bytes: "JFIF" gives 00 06.
std::string segment(char marker, const std::string& payload) {
  const auto length = payload.size() + 2;
  return std::string("\xff") + marker + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xff) + payload;
}

// A scan header, then entropy-coded data holding what looks like markers but is data: a stuffed
// 0xFF 0x00 and a restart marker.
const std::string scan = segment('\xda', std::string("\x01\x01\0\0\x3f\0", 6)) +
                         std::string("\x12\xff\x00\x34\xff\xd3\x56", 7);
const std::string start = "\xff\xd8" + segment('\xe0', "JFIF") + segment('\xc2', "frame");

std::string scans(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += scan;
  return out;
}

TEST(JpegSegments, StepOverScanDataToTheNextMarker) {
  // The start marker and the restart marker inside the scan data are not reported, and the last
  // scan follows the end marker, so it is not reached.
  const std::string bytes = start + scan + segment('\xc4', "table") + "\xff\xd9" + scan;
  JpegSegments segments(bytes);
  std::vector<int> markers;
  while (const auto s = segments.next())
    markers.push_back(s->marker);
  // Nothing after the end of the image.
  EXPECT_EQ(markers, (std::vector<int>{0xe0, 0xc2, 0xda, 0xc4, 0xd9}));
}

// Counting to 101 for a limit of 100 tells "too many" from "exactly 100" without reading the rest.
// A scan whose header is cut short is not counted.
TEST(JpegScans, AreCountedUpToOneBeyondTheLimit) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t limit;
    std::size_t counted;
  } cases[] = {
      {"ten", start + scans(10) + "\xff\xd9", 100, 10},
      {"past the limit: the rest is not read", start + scans(500) + "\xff\xd9", 100, 101},
      {"at the limit", start + scans(100) + "\xff\xd9", 100, 100},
      {"scans after the end of the image", start + scans(2) + "\xff\xd9" + scans(5), 100, 2},
      {"cut short in a scan", start + scans(3) + scan.substr(0, 5), 100, 3},
      {"stray bytes between segments", start + "garbage" + scans(2), 100, 2},
      {"no JPEG", "GIF89a" + scans(3), 100, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(count_jpeg_scans(c.bytes, c.limit), c.counted) << c.name;
}

}  // namespace
}  // namespace client::core
