#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "view/height_index.hpp"

namespace client::view {
namespace {

// The plain list the index must agree with.
struct Reference {
  std::vector<int> heights;
  std::vector<bool> measured;
  std::vector<std::size_t> keys;

  std::int64_t top(std::size_t index) const {
    std::int64_t y = 0;
    for (std::size_t i = 0; i < index; ++i)
      y += heights[i];
    return y;
  }
};

void expect_same(const HeightIndex& index, const Reference& reference, std::mt19937& random) {
  ASSERT_EQ(index.size(), reference.heights.size());
  ASSERT_EQ(index.total(), reference.top(reference.heights.size()));
  for (int probe = 0; probe < 50; ++probe) {
    const std::size_t i = random() % reference.heights.size();
    ASSERT_EQ(index.height(i), reference.heights[i]) << i;
    ASSERT_EQ(index.measured(i), reference.measured[i]) << i;
    ASSERT_EQ(index.key(i), reference.keys[i]) << i;  // keys travel with their rows
    const std::int64_t top = reference.top(i);
    ASSERT_EQ(index.top(i), top) << i;
    // Every height inside the row's span finds the row.
    ASSERT_EQ(index.row_at(top), i);
    ASSERT_EQ(index.row_at(top + reference.heights[i] - 1), i);
  }
  EXPECT_EQ(index.row_at(-5), 0u);
  EXPECT_EQ(index.row_at(index.total() + 5), index.size() - 1);
}

struct Case {
  const char* name;
  int appends;       // rows pushed at the end, then
  int inserts;       // rows inserted at random places, in front, or behind
  int front_share;   // out of 4: how many of the inserts go to the very front
  int heights = 90;  // distinct heights: with one, most rows share it and are stored as one
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class HeightIndexTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeightIndexTest, AgreesWithAPlainList) {
  const Case& c = GetParam();
  std::mt19937 random(42);
  HeightIndex index;
  Reference reference;
  const auto height = [&] { return 1 + static_cast<int>(random() % c.heights); };
  for (int i = 0; i < c.appends; ++i) {
    const int h = height();
    index.push_back(h, i % 3 == 0, reference.keys.size());
    reference.heights.push_back(h);
    reference.measured.push_back(i % 3 == 0);
    reference.keys.push_back(reference.keys.size());
  }
  for (int i = 0; i < c.inserts; ++i) {
    const std::size_t at = static_cast<int>(random() % 4) < c.front_share
                               ? 0
                               : random() % (reference.heights.size() + 1);
    const int h = height();
    const auto offset = static_cast<std::ptrdiff_t>(at);
    index.insert(at, h, false, reference.keys.size());
    reference.heights.insert(reference.heights.begin() + offset, h);
    reference.measured.insert(reference.measured.begin() + offset, false);
    reference.keys.insert(reference.keys.begin() + offset, reference.keys.size());
  }
  expect_same(index, reference, random);
  for (int i = 0; i < 200; ++i) {  // measuring changes heights in place
    const std::size_t at = random() % reference.heights.size();
    const int h = height();
    index.set(at, h, true);
    reference.heights[at] = h;
    reference.measured[at] = true;
  }
  expect_same(index, reference, random);
  index.forget_measures();
  reference.measured.assign(reference.measured.size(), false);
  expect_same(index, reference, random);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HeightIndexTest,
                         testing::Values(Case{"OneRow", 1, 0, 0}, Case{"AppendsOnly", 5000, 0, 0},
                                         Case{"InsertsOnly", 0, 3000, 0},
                                         Case{"HistoryArrivingAbove", 1500, 3000, 4},
                                         Case{"Mixed", 2000, 2000, 1},
                                         Case{"OneHeightAppendsOnly", 5000, 0, 0, 1},
                                         Case{"OneHeightMixed", 3000, 3000, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeightIndex, AssignStartsEveryRowAsAnEstimate) {
  HeightIndex index;
  std::vector<std::size_t> keys(3000);
  for (std::size_t i = 0; i < keys.size(); ++i)
    keys[i] = 10 * i;
  index.assign(keys, 60);
  EXPECT_EQ(index.total(), 180'000);
  EXPECT_FALSE(index.measured(2999));
  EXPECT_EQ(index.key(2999), 29'990u);
  EXPECT_EQ(index.row_at(60 * 2000 + 59), 2000u);
  index.insert(1500, 10, true, 7);
  EXPECT_EQ(index.top(1501), 60 * 1500 + 10);
  EXPECT_EQ(index.key(1500), 7u);
  EXPECT_EQ(index.key(1501), 15'000u);
  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.total(), 0);
}

// A long history of which only the rows in sight were ever measured, each keyed by its arrival:
// the index's own count stays far below one int per row.
TEST(HeightIndex, RowsNeverMeasuredCostAlmostNothing) {
  HeightIndex index;
  constexpr std::size_t rows = 200'000;
  for (std::size_t i = 0; i < rows; ++i) {
    index.push_back(59, false, i);
    if (i % 5000 == 4999) {  // a render measures the rows in sight at the end
      for (std::size_t k = i - 12; k <= i; ++k)
        index.set(k, 40 + static_cast<int>(k % 30), true);
    }
  }
  EXPECT_LT(static_cast<double>(index.capacity_bytes()) / rows, 0.5);
  EXPECT_EQ(index.key(123'456), 123'456u);
  EXPECT_EQ(index.height(4999), 40 + 4999 % 30);
  EXPECT_TRUE(index.measured(4999));
  EXPECT_FALSE(index.measured(5000));
}

}  // namespace
}  // namespace client::view
