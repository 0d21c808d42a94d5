/*
 * Converts between timestamps and their ISO-like text, and builds timestamps from civil fields. A
 * value is a local date plus a time of day, with no time zone. Writing relies on the std::chrono
 * calendar types, whereas parsing checks the fixed layout itself and computes the day number by
 * arithmetic. Both ways of building a value refuse bad fields with an empty optional.
 */
#include "protocol/timestamp.hpp"

#include <charconv>
#include <cstdlib>

namespace protocol {
namespace {

using namespace std::chrono;

// Pads with zeros on the left but never cuts: 7 at width 2 gives 07, and 12345 at width 4 stays
// whole.
void append_padded(std::string& out, long long value, int width) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const auto length = static_cast<int>(end - buffer);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(buffer, end);
}

bool is_leap_year(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, as it indexes the table; the caller tests that first.
unsigned days_in_month(int year, unsigned month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, for years from 0 on
// (eras of 400 years, each starting on a 1 March).
std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
  // January and February count with the year before, which puts the leap day at the end of the
  // shifted year.
  const int y = year - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative y is lowered first: January of year 0 has y =
  // -1, giving era -1 and year_of_era 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 61 for May (m = 2).
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 itself, era 4 gives 584,388 and day_of_era is 135,080, so the result is 0.
  return std::int64_t{era} * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

}  // namespace

std::optional<Timestamp> Timestamp::from_civil(int year, unsigned month, unsigned day,
                                               unsigned hour, unsigned minute, unsigned second,
                                               std::uint32_t nanosecond) {
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                           std::chrono::day{day}};
  // ymd.ok() also checks the day against the month and leap year. Second 60 is refused, so leap
  // seconds cannot be expressed.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59 || nanosecond > 999'999'999) {
    return std::nullopt;
  }
  return Timestamp{local_days{ymd},
                   hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanosecond}};
}

void append_timestamp(std::string& out, const Timestamp& t) {
  const year_month_day ymd{t.date};
  const hh_mm_ss<nanoseconds> time{t.time_of_day};
  const int year = static_cast<int>(ymd.year());
  // Years outside 0 to 9999 carry a sign: -5 is written as -0005 and 10000 as +10000.
  // parse_timestamp accepts neither form.
  if (year < 0) {
    out.push_back('-');
  } else if (year > 9999) {
    out.push_back('+');
  }
  append_padded(out, std::abs(year), 4);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(ymd.month()), 2);
  out.push_back('-');
  append_padded(out, static_cast<unsigned>(ymd.day()), 2);
  out.push_back('T');
  append_padded(out, time.hours().count(), 2);
  out.push_back(':');
  append_padded(out, time.minutes().count(), 2);
  out.push_back(':');
  append_padded(out, time.seconds().count(), 2);
  const long long nanos = time.subseconds().count();
  if (nanos == 0) return;
  out.push_back('.');
  // The fraction takes the shortest of 3, 6 or 9 digits that loses nothing: 120,000,000 ns gives
  // .120, and 1,500 ns gives .000001500.
  if (nanos % 1'000'000 == 0) {
    append_padded(out, nanos / 1'000'000, 3);
  } else if (nanos % 1'000 == 0) {
    append_padded(out, nanos / 1'000, 6);
  } else {
    append_padded(out, nanos, 9);
  }
}

std::optional<Timestamp> parse_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.f{1,9}]
  //  0    5  8  11 14 17 19
  // Every message carries one: the fields are read and checked directly, without the calendar
  // types' general conversions.
  if (text.size() < 19 || text.size() == 20 || text.size() > 29) return std::nullopt;
  // The length test above makes the fixed offsets below readable. Length 20 would be a dot without
  // digits, and 29 is the full nine-digit fraction.
  const char* p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') {
    return std::nullopt;
  }
  // Two digits at `i`; any other byte makes a value over 99, which every check below refuses.
  const auto two = [p](int i) {
    // A byte below '0' wraps to a huge unsigned value, so the single test against 9 catches bytes
    // on both sides of the digits.
    const unsigned high = static_cast<unsigned char>(p[i]) - unsigned{'0'};
    const unsigned low = static_cast<unsigned char>(p[i + 1]) - unsigned{'0'};
    return high <= 9 && low <= 9 ? high * 10 + low : 100u;
  };
  const unsigned century = two(0), year_in_century = two(2), month = two(5), day = two(8),
                 hour = two(11), minute = two(14), second = two(17);
  if (century > 99 || year_in_century > 99 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const int year = static_cast<int>(century * 100 + year_in_century);
  // The month is tested before days_in_month uses it as an index; the short-circuit order must
  // stay.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;

  std::uint32_t nanosecond = 0;
  if (text.size() > 19) {
    if (text[19] != '.') return std::nullopt;
    // The first digit is worth 100,000,000 ns and each later one a tenth of that: .25 adds
    // 200,000,000 and 50,000,000. Nine digits end at scale 1, and their sum fits 32 bits.
    std::uint32_t scale = 100'000'000;
    for (std::size_t i = 20; i < text.size(); ++i, scale /= 10) {
      const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (d > 9) return std::nullopt;
      nanosecond += d * scale;
    }
  }
  return Timestamp{local_days{days{days_from_civil(year, month, day)}},
                   hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanosecond}};
}

}  // namespace protocol
