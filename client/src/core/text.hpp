#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace client::core {

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// The most a peer's text gives to one console line, escapes included: a line of 16 MiB of
// control characters would otherwise print 80 MB.
inline constexpr std::size_t console_text_limit = 4096;

// What stands for the last `bytes` bytes of a text cut for the console: "…(N more bytes)".
std::string left_out_mark(std::size_t bytes);

// `text` made safe to print on a terminal: control characters (C0, DEL and C1, U+0080 to
// U+009F, which holds the 8-bit escape introducers) are written as escapes, the way member lines
// write them ("\n", "\r", "\t", "\0", else "\u{1b}"); a byte that is not UTF-8 as "\x{9b}".
// Everything else, quotes and backslashes included, stays as it is, so ordinary text prints
// unchanged. Once the result holds `console_text_limit` bytes, the rest of `text` is left out and
// `left_out_mark` says how much. Apply it to every text from a peer before it goes to the console.
// On well-formed text without quotes or backslashes it escapes as `protocol::debug_quoted` does
// (the fuzz target escape_agreement_fuzz holds the two to that).
std::string escape_controls(std::string_view text);

// Whether the code point is a direction mark: U+200E, U+200F or U+061C. Marks are strong
// characters without a glyph; unlike the other bidirectional formatting characters they open
// nothing, so their reach is the text around them.
bool is_direction_mark(char32_t c);

// A name (author, channel, member) made safe to show on screen: what `escape_controls` escapes,
// and the same way every bidirectional embedding, override and isolate and their ends (U+202A to
// U+202E, U+2066 to U+2069), so a name can neither reorder itself into another nor reach the text
// beside it; the direction marks too when `escape_marks`. Bounded as `escape_controls` is.
std::string escape_name_controls(std::string_view name, bool escape_marks);

// Whether `text` holds a direction mark.
bool has_direction_mark(std::string_view text);

// `text` without Unicode white space at either end. Malformed UTF-8 counts as not white.
std::string_view trim_unicode_whitespace(std::string_view text);

// The longest start of `text` of at most `max_bytes` bytes that does not cut a UTF-8 sequence
// in two (a cut never lands before a continuation byte). All of `text` when it fits.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// A text cut to a size for showing: its `utf8_prefix`, then "…" when something was left out.
struct Shortened {
  std::string_view kept;
  std::string_view mark;  // "…", or empty when the whole text was kept

  std::string shown() const { return std::string(kept).append(mark); }
};
Shortened shorten(std::string_view text, std::size_t max_bytes);

}  // namespace client::core
