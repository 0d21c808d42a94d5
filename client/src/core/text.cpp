/*
 * Checks, escapes, trims and cuts UTF-8 text that may be malformed. The forward scans go through
 * one strict decoder, which yields a code point and its length or nothing; on nothing, each caller
 * chooses to reject the text, stop there, or step over a single byte. Both escaping functions
 * share one loop and differ only in the code points they pick. Trimming and cutting return views
 * into the caller's text, so that text must outlive the result.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace client::core {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point that starts at `text[pos]`, or nothing when the bytes there are not UTF-8.
std::optional<Decoded> decode_at(std::string_view text, std::size_t pos) {
  // Reads without a bounds check: `pos` must lie inside the text, and later bytes are read only
  // after the length test below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes; anything lower is an overlong form.
  char32_t minimum = 0;
  // The lead byte's high bits give the length and its low bits start the value: for E2 82 AC the
  // length is 3 and the value goes from 2 to 0x82 to 0x20AC.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte, or F8 and above, cannot start a sequence.
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms (C0 80 would give 0, below 0x80), values past the end of Unicode, and
  // surrogates.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{value, length};
}

// The start of the code point that ends just before `end`, if the bytes there are UTF-8.
std::optional<std::size_t> previous_start(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // Steps back over continuation bytes to a possible lead byte, at most four bytes in all, the
  // longest sequence. `end` must be above 0.
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  const auto decoded = decode_at(text, start);
  // The sequence must end exactly at `end`: for an "a" followed by a stray continuation byte, the
  // "a" decodes with length 1 and falls one short.
  if (!decoded || start + decoded->length != end) return std::nullopt;
  return start;
}

void append_hex_escape(std::string& out, std::string_view kind, unsigned value) {
  static constexpr char hex[] = "0123456789abcdef";
  out += kind;
  out.push_back('{');
  int shift = 0;
  // Finds the highest non-zero hex digit, so no leading zeros are written: 0x1b stops at shift 4
  // and gives "1b", and 0 gives "0". The bound of 28 keeps the shift below the 32 bits of the
  // value.
  while (shift < 28 && (value >> (shift + 4)) != 0)
    shift += 4;
  for (; shift >= 0; shift -= 4)
    out.push_back(hex[(value >> shift) & 0xF]);
  out.push_back('}');
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool is_bidi_embedding_or_isolate(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// `text` with every code point that `escaped` picks written as an escape, and every byte that
// is not UTF-8 too; at most `console_text_limit` bytes, then the left-out mark.
template <class Escaped>
std::string escape_where(std::string_view text, Escaped escaped) {
  std::string out;
  out.reserve(std::min(text.size(), console_text_limit));
  for (std::size_t pos = 0; pos < text.size();) {
    // Tested between code points, so neither an escape nor a character is split; the result may
    // pass the limit by the last piece written. The mark counts bytes of the source, not of the
    // escaped text.
    if (out.size() >= console_text_limit) {
      out += left_out_mark(text.size() - pos);
      break;
    }
    const auto decoded = decode_at(text, pos);
    if (!decoded) {
      append_hex_escape(out, "\\x", static_cast<unsigned char>(text[pos]));
      // Only one byte is skipped, so a good character right after a broken sequence is still read:
      // C3 followed by "A" gives "\x{c3}A".
      ++pos;
      continue;
    }
    const char32_t c = decoded->code_point;
    if (!escaped(c)) {
      out.append(text.substr(pos, decoded->length));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else {
      append_hex_escape(out, "\\u", static_cast<unsigned>(c));
    }
    pos += decoded->length;
  }
  return out;
}

}  // namespace

std::string left_out_mark(std::size_t bytes) {
  return "\u2026(" + std::to_string(bytes) + " more bytes)";
}

std::string escape_controls(std::string_view text) {
  return escape_where(text, is_control);
}

bool is_direction_mark(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C;
}

std::string escape_name_controls(std::string_view name, bool escape_marks) {
  return escape_where(name, [&](char32_t c) {
    return is_control(c) || is_bidi_embedding_or_isolate(c) ||
           (escape_marks && is_direction_mark(c));
  });
}

bool has_direction_mark(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = decode_at(text, pos);
    if (decoded && is_direction_mark(decoded->code_point)) return true;
    // A malformed byte is stepped over, so a mark behind it is still found.
    pos += decoded ? decoded->length : 1;
  }
  return false;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = decode_at(text, pos);
    if (!decoded) return false;
    pos += decoded->length;
  }
  return true;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto decoded = decode_at(text, begin);
    // Malformed bytes stop the trimming at this end and stay in the result.
    if (!decoded || !is_unicode_whitespace(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  // Stops at `begin`, so a text of nothing but white space gives an empty view.
  while (end > begin) {
    const auto start = previous_start(text, end);
    if (!start) break;
    const auto decoded = decode_at(text, *start);
    // The result needs no test, as previous_start has already decoded the same bytes.
    if (!is_unicode_whitespace(decoded->code_point)) break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // `text[end]` is the first byte left out; if it is a continuation byte, the cut would split a
  // sequence. For "a" then E2 82 AC and a limit of 2, the cut moves back to 1 and keeps "a".
  std::size_t end = max_bytes;
  // At most three continuation bytes follow a lead byte: malformed runs are cut anywhere.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++back)
    --end;
  // Still a continuation byte after stepping back means no lead byte was found, so the cut returns
  // to the full limit.
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = max_bytes;
  return text.substr(0, end);
}

Shortened shorten(std::string_view text, std::size_t max_bytes) {
  const std::string_view kept = utf8_prefix(text, max_bytes);
  // The ellipsis comes on top of `max_bytes`, so the shown text can be 3 bytes longer than the
  // limit.
  return {kept, kept.size() < text.size() ? std::string_view("\u2026") : std::string_view()};
}

}  // namespace client::core
