/*
 * Checks parse_timestamp, append_timestamp and Timestamp::from_civil against each other. Texts are
 * parsed and compared with values built from calendar fields, then formatted back, and a sweep
 * over days compares the parser's view of valid dates with that of from_civil. Further tests cover
 * fraction widths, rejected texts, ordering and years beyond four digits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "protocol/timestamp.hpp"

namespace protocol {
namespace {

// Starts from an empty string because append_timestamp adds to what is already there.
std::string format_timestamp(const Timestamp& t) {
  std::string out;
  append_timestamp(out, t);
  return out;
}

TEST(Timestamp, ParsesAndFormatsAcrossTheWholeRange) {
  // The 1677 and 2262 entries lie one nanosecond outside what a signed 64-bit count of nanoseconds
  // since 1970 can hold, so a Timestamp kept in that form would fail here.
  const struct {
    const char* text;
    int year;
    unsigned month, day, hour, minute, second;
    std::uint32_t nanos;
  } cases[] = {
      {"0000-01-01T00:00:00", 0, 1, 1, 0, 0, 0, 0},
      {"1677-09-21T00:12:43.145224191", 1677, 9, 21, 0, 12, 43, 145224191},
      {"2016-07-08T09:10:11", 2016, 7, 8, 9, 10, 11, 0},
      {"2016-07-08T09:10:11.250", 2016, 7, 8, 9, 10, 11, 250'000'000},
      {"2024-02-29T12:00:00.000001", 2024, 2, 29, 12, 0, 0, 1'000},
      {"2262-04-11T23:47:16.854775808", 2262, 4, 11, 23, 47, 16, 854775808},
      {"9999-12-31T23:59:59.999999999", 9999, 12, 31, 23, 59, 59, 999'999'999},
  };
  for (const auto& c : cases) {
    const auto expected =
        Timestamp::from_civil(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanos);
    ASSERT_TRUE(expected) << c.text;
    const auto parsed = parse_timestamp(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, *expected) << c.text;
    EXPECT_EQ(format_timestamp(*parsed), c.text);
  }
}

// The reader's own calendar arithmetic against the standard library's, day by day, around the
// years where leap rules and eras turn.
TEST(Timestamp, ReadsEveryDayAsTheCalendarTypesDo) {
  for (const int year : {0,    1,    3,    4,    99,   100,  399,  400,  401,  1582,
                         1899, 1900, 1969, 1970, 2000, 2023, 2024, 2100, 2400, 9999}) {
    // Months 0 and 13 and days 0 and 32 are included on purpose, so the sweep also covers
    // impossible dates.
    for (unsigned month = 0; month <= 13; ++month) {
      for (unsigned day = 0; day <= 32; ++day) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT13:14:15", year, month, day);
        // Both sides are optional, and two empty ones compare equal. For 1900-02-29 both must be
        // empty, while for 2000-02-29 both must hold the same day.
        EXPECT_EQ(parse_timestamp(text), Timestamp::from_civil(year, month, day, 13, 14, 15))
            << text;
      }
    }
  }
}

TEST(Timestamp, FractionsOfAnyLengthUpToNineDigitsAreRead) {
  // A short fraction counts from the left: .5 is 500'000'000 ns and comes back as .500. Likewise
  // .1234 needs six digits, and .000 disappears.
  EXPECT_EQ(format_timestamp(*parse_timestamp("2016-07-08T09:10:11.5")), "2016-07-08T09:10:11.500");
  EXPECT_EQ(format_timestamp(*parse_timestamp("2016-07-08T09:10:11.1234")),
            "2016-07-08T09:10:11.123400");
  EXPECT_EQ(format_timestamp(*parse_timestamp("2016-07-08T09:10:11.000")), "2016-07-08T09:10:11");
}

// Each text is one step away from a valid form, such as a blank at either end, a lower-case t or a
// tenth fraction digit. Second 60 is refused too, so leap seconds cannot be read.
TEST(Timestamp, RejectsImpossibleOrMisshapenTexts) {
  for (const char* text :
       {"", "2016-07-08", "2016-07-08T09:10", "2016-02-30T00:00:00", "1900-02-29T00:00:00",
        "2016-07-08T24:00:00", "2016-07-08T23:59:60", "2016-07-08T09:10:11 ",
        " 2016-07-08T09:10:11", "+2016-07-08T09:10:11", "16-07-08T09:10:11", "2016-7-08T09:10:11",
        "2016-07-08t09:10:11", "2016-07-08T09:10:11,5", "2016-07-08T09:10:11.",
        "-001-01-01T00:00:00", "2016-07-08T09:10:11.1234567890", "2016-07-08T0a:10:11"}) {
    EXPECT_FALSE(parse_timestamp(text)) << text;
  }
}

TEST(Timestamp, OrdersByDateThenTimeOfDay) {
  // The earlier day has the latest possible time, so a comparison that looked at the time of day
  // first would get this order wrong.
  const auto early = *Timestamp::from_civil(1, 1, 1, 23, 59, 59, 999'999'999);
  const auto late = *Timestamp::from_civil(1, 1, 2, 0, 0, 0);
  const auto later = *Timestamp::from_civil(1, 1, 2, 0, 0, 0, 1);
  EXPECT_LT(early, late);
  EXPECT_LT(late, later);
  EXPECT_EQ(late, *Timestamp::from_civil(1, 1, 2, 0, 0, 0));
}

// The year is padded to at least four digits behind its sign, so -1 gives -0001; 12345 gets a plus
// because it needs a fifth digit.
TEST(Timestamp, YearsOutsideFourDigitsGetASign) {
  EXPECT_EQ(format_timestamp(*Timestamp::from_civil(-1, 1, 1, 0, 0, 0)), "-0001-01-01T00:00:00");
  EXPECT_EQ(format_timestamp(*Timestamp::from_civil(12345, 1, 1, 0, 0, 0)),
            "+12345-01-01T00:00:00");
}

}  // namespace
}  // namespace protocol
