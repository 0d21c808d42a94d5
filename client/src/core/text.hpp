#pragma once

#include <cstddef>
#include <string_view>

namespace client {

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without Unicode white space at either end. Malformed UTF-8 counts as not white.
std::string_view trim_unicode_whitespace(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that does not cut a UTF-8 sequence
// in two (a cut never lands before a continuation byte). All of `text` when it fits.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace client
