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
  if (text.size() < 19 || text.size() == 20 || text.size() > 29) return std::nullopt;
  const char* p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') {
    return std::nullopt;
  }
  const auto digit = [p](int i) { return static_cast<unsigned>(p[i] - '0'); };
  const unsigned digits[14] = {digit(0),  digit(1),  digit(2),  digit(3),  digit(5),
                               digit(6),  digit(8),  digit(9),  digit(11), digit(12),
                               digit(14), digit(15), digit(17), digit(18)};
  bool all_digits = true;
  for (const unsigned d : digits)
    all_digits &= d <= 9;
  if (!all_digits) return std::nullopt;
  const auto two = [&](int i) { return digits[i] * 10 + digits[i + 1]; };
  const unsigned year = two(0) * 100 + two(2);

  std::uint32_t nanosecond = 0;
  if (text.size() > 19) {
    if (text[19] != '.') return std::nullopt;
    std::uint32_t scale = 100'000'000;
    for (std::size_t i = 20; i < text.size(); ++i, scale /= 10) {
      const auto d = static_cast<unsigned>(text[i] - '0');
      if (d > 9) return std::nullopt;
      nanosecond += d * scale;
    }
  }
  return Timestamp::from_civil(static_cast<int>(year), two(4), two(6), two(8), two(10), two(12),
                               nanosecond);
}

}  // namespace protocol
