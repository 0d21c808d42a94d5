#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Scans of raw JSON text, for the cases where the parser stops short: they tell how deep a text
// nests and rewrite the numbers it cannot hold, so the reader can still say where a text fails.
namespace protocol::detail {

// The deepest nesting of arrays and objects in a text, strings skipped.
std::size_t nesting_depth(std::string_view text);

// Length of the JSON number at the start of `text`, or 0 when it is not one.
std::size_t json_number_length(std::string_view text);

// simdjson rejects a whole document over one number it cannot hold (an integer beyond 64 bits,
// 1e400), even inside a member that we would skip. Replaces every well-formed number that is not
// a signed 64-bit integer by "{}", which no known member accepts, so such numbers still fail where
// they are read and are skipped where they are not. Returns the offset of the first replaced one.
std::optional<std::size_t> replace_wide_numbers(std::string_view text, std::string& out);

}  // namespace protocol::detail
