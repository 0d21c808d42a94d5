#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// A calendar date (proleptic Gregorian) and a time of day with nanosecond precision, no zone.
// Days and the time of day are kept apart: 64-bit nanoseconds since an epoch reach only about
// the years 1678 to 2262, and messages may carry any year from 0 to 9999.
struct Timestamp {
  std::chrono::local_days date{};
  std::chrono::nanoseconds time_of_day{};  // in [0, 24h)

  // Nothing when the date or the time of day does not exist.
  static std::optional<Timestamp> from_civil(int year, unsigned month, unsigned day, unsigned hour,
                                             unsigned minute, unsigned second,
                                             std::uint32_t nanosecond = 0);

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
  friend std::strong_ordering operator<=>(const Timestamp& a, const Timestamp& b) {
    if (auto c = a.date.time_since_epoch().count() <=> b.date.time_since_epoch().count(); c != 0)
      return c;
    return a.time_of_day.count() <=> b.time_of_day.count();
  }
};

// Appends "YYYY-MM-DDTHH:MM:SS" plus ".fff", ".ffffff" or ".fffffffff" when the second has a
// fraction: the shortest of the three that holds it exactly. Years outside 0..9999 get a sign and
// as many digits as they need (the expanded ISO 8601 form); the reader does not take them back.
void append_timestamp(std::string& out, const Timestamp& t);

// The inverse of append_timestamp for years 0000..9999; the fraction may have 1 to 9 digits.
// Nothing when the text has another shape or names a date or time that does not exist.
std::optional<Timestamp> parse_timestamp(std::string_view text);

}  // namespace protocol
