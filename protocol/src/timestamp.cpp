#include "protocol/timestamp.hpp"

#include <charconv>
#include <cstdlib>

namespace protocol {
namespace {

using namespace std::chrono;

void append_padded(std::string& out, long long value, int width) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const auto length = static_cast<int>(end - buffer);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(buffer, end);
}

// Exactly `width` decimal digits at `text[pos]`.
std::optional<unsigned> fixed_digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<Timestamp> Timestamp::from_civil(int year, unsigned month, unsigned day,
                                               unsigned hour, unsigned minute, unsigned second,
                                               std::uint32_t nanosecond) {
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                           std::chrono::day{day}};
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
  if (nanos % 1'000'000 == 0) {
    append_padded(out, nanos / 1'000'000, 3);
  } else if (nanos % 1'000 == 0) {
    append_padded(out, nanos / 1'000, 6);
  } else {
    append_padded(out, nanos, 9);
  }
}

std::string format_timestamp(const Timestamp& t) {
  std::string out;
  append_timestamp(out, t);
  return out;
}

std::optional<Timestamp> parse_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.f{1,9}]
  //  0    5  8  11 14 17 19
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

  std::uint32_t nanosecond = 0;
  if (text.size() > 19) {
    const std::size_t digits = text.size() - 20;
    if (text[19] != '.' || digits < 1 || digits > 9) return std::nullopt;
    const auto fraction = fixed_digits(text, 20, digits);
    if (!fraction) return std::nullopt;
    nanosecond = *fraction;
    for (std::size_t i = digits; i < 9; ++i)
      nanosecond *= 10;
  }
  return Timestamp::from_civil(static_cast<int>(*year), *month, *day, *hour, *minute, *second,
                               nanosecond);
}

}  // namespace protocol
