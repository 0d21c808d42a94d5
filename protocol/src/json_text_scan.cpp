/*
 * Walks JSON text byte by byte without building a document. Both scans over a whole text track
 * whether they are inside a string, so that brackets and digits there do not count. The number
 * matcher sees only the start of what it is given, and the rewriting scan uses it to find where
 * each number ends.
 */
#include "json_text_scan.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace protocol::detail {

std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Raises the depth before comparing: "[[]]" gives 2, and a bare scalar gives 0.
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::size_t json_number_length(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    // A leading zero stands alone in JSON, so "012" yields length 1 and the digits after it are
    // not part of this number.
    ++i;
  } else if (digits() == 0) {
    return 0;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return 0;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return 0;
  }
  return i;
}

std::optional<std::size_t> replace_wide_numbers(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  std::optional<std::size_t> first;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string || c == '"') {
      // Copies the backslash and its follower as a pair, so an escaped quote does not flip
      // in_string.
      if (in_string && c == '\\' && i + 1 < text.size()) {
        out.append(text, i, 2);
        i += 2;
        continue;
      }
      if (c == '"') in_string = !in_string;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      out.push_back(c);
      ++i;
      continue;
    }
    const std::size_t length = json_number_length(text.substr(i));
    if (length == 0) {  // not a number: leave it for the parser to reject
      out.push_back(c);
      ++i;
      continue;
    }
    const auto number = text.substr(i, length);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + length, value);
    // Both tests are needed: 9223372036854775808 fails with a range error, while 1.5 parses as 1
    // but stops at the dot. For [7,1.5,1e400] the output is [7,{},{}] and the result is 3, an
    // offset into the original text.
    if (error == std::errc() && end == number.data() + length) {
      out.append(number);
    } else {
      out += "{}";
      if (!first) first = i;
    }
    i += length;
  }
  return first;
}

}  // namespace protocol::detail
