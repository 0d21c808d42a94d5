#include <gtest/gtest.h>

#include <cstdint>

#include "view/scroll_mapping.hpp"

namespace client::view {
namespace {

// Up to the bar's limit the bar counts pixels; beyond it (a history taller than 2^31 pixels)
// it covers the range in proportion, both ends exact and no arithmetic overflowing.
TEST(ScrollMapping, TheBarCoversSixtyFourBitContentWithExactEnds) {
  constexpr qint64 limit = ScrollMapping::bar_limit;
  const struct {
    const char* name;
    qint64 maximum;
  } cases[] = {
      {"empty", 0},
      {"short", 5'000},
      {"at the limit", limit},
      {"past 2^31", (qint64{1} << 31) + 12'345},
      {"huge", qint64{1} << 52},
  };
  for (const auto& c : cases) {
    const ScrollMapping map(c.maximum);
    EXPECT_LE(map.bar_maximum(), limit) << c.name;
    EXPECT_EQ(map.to_bar(0), 0) << c.name;
    EXPECT_EQ(map.from_bar(0), 0) << c.name;
    EXPECT_EQ(map.to_bar(c.maximum), map.bar_maximum()) << c.name;
    EXPECT_EQ(map.from_bar(map.bar_maximum()), c.maximum) << c.name;
    EXPECT_EQ(map.to_bar(-10), 0) << c.name;  // clamped both ways
    EXPECT_EQ(map.to_bar(c.maximum + 10), map.bar_maximum()) << c.name;
    // Every bar value maps into the range and back onto itself.
    for (const int value : {1, map.bar_maximum() / 3, map.bar_maximum() - 1}) {
      if (value < 0 || value > map.bar_maximum()) continue;
      const qint64 offset = map.from_bar(value);
      EXPECT_GE(offset, 0) << c.name;
      EXPECT_LE(offset, c.maximum) << c.name;
      EXPECT_EQ(map.to_bar(offset), value) << c.name;
    }
    EXPECT_GE(map.bar_step(400), 1) << c.name;
    if (c.maximum <= limit && c.maximum >= 400) {
      EXPECT_EQ(map.bar_step(400), 400) << c.name;  // pixels, unscaled
    }
  }
  EXPECT_EQ(ScrollMapping(-7).maximum(), 0);
}

}  // namespace
}  // namespace client::view
