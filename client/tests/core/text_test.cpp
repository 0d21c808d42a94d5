#include <gtest/gtest.h>

#include "core/text.hpp"

namespace client::core {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a", "a"},
      {"\xC2\xA0x\xC2\x85", "x"},                        // no-break space, next line
      {"\xE2\x80\x80\xE2\x80\x8A y \xE3\x80\x80", "y"},  // en quad, hair space, ideographic
      {"\xE2\x80\x8B z", "\xE2\x80\x8B z"},              // zero-width space is not white space
      {"a\xC2\xA0\xC2\xA0", "a"},
      {"\xFF  ", "\xFF"},  // malformed bytes are kept, white space around them trimmed
      {"\xC2", "\xC2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
}

TEST(Text, EscapesControlsForTheConsoleAndNothingElse) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"Dev Server \"quoted\" back\\slash \xC3\xB6 \xE2\x82\xAC",
       "Dev Server \"quoted\" back\\slash \xC3\xB6 \xE2\x82\xAC"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {std::string_view("nul\0end", 7), R"(nul\0end)"},
      {"\x1b]0;owned\x07", R"(\u{1b}]0;owned\u{7})"},              // retitles the terminal
      {"\x1b]52;c;ZXZpbA==\x07", R"(\u{1b}]52;c;ZXZpbA==\u{7})"},  // writes the clipboard
      {"\x1b[2J\x1b[1A", R"(\u{1b}[2J\u{1b}[1A)"},                 // clears, moves up
      {"\x7f", R"(\u{7f})"},
      {"\xC2\x9B"
       "2J \xC2\x80 \xC2\x9F",
       R"(\u{9b}2J \u{80} \u{9f})"},  // C1
      {"\xC2\xA0", "\xC2\xA0"},       // no-break space: no control
      {"\x9B"
       "2J \xFF",
       R"(\x{9b}2J \x{ff})"},  // bytes that are not UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_controls(c.in), c.out) << c.in;
}

// Names show every character that would reorder them or the text beside them, as the console
// writes controls; letters of any script, and the marks unless asked, stay as they are.
TEST(Text, EscapesBidirectionalFormattingInNames) {
  const struct {
    std::string_view in;
    bool marks;
    std::string_view out;
  } cases[] = {
      {"alice", false, "alice"},
      {"\xE2\x80\xAE"
       "ecila",
       false, R"(\u{202e}ecila)"},  // right-to-left override
      {"a\xE2\x80\xAA"
       "b\xE2\x80\xAB"
       "c\xE2\x80\xAC"
       "d\xE2\x80\xAD",
       false, R"(a\u{202a}b\u{202b}c\u{202c}d\u{202d})"},  // embeddings, their end, LTR override
      {"\xE2\x81\xA6"
       "a\xE2\x81\xA7"
       "b\xE2\x81\xA8"
       "c\xE2\x81\xA9",
       false, R"(\u{2066}a\u{2067}b\u{2068}c\u{2069})"},  // isolates and their end
      {"a\nb\x1b", false, R"(a\nb\u{1b})"},               // controls as for the console
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", false,
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},  // Hebrew, Arabic
      {"a\xE2\x80\x8F"
       "1 2",
       false,
       "a\xE2\x80\x8F"
       "1 2"},  // marks kept...
      {"a\xE2\x80\x8F"
       "1\xE2\x80\x8E"
       "2\xD8\x9C",
       true, R"(a\u{200f}1\u{200e}2\u{61c})"},  // ...or shown
      {"\xF0\x9F\x98\x80\xE2\x80\x8B", true,
       "\xF0\x9F\x98\x80\xE2\x80\x8B"},  // emoji, zero-width space
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_name_controls(c.in, c.marks), c.out) << c.in;
  EXPECT_TRUE(has_direction_mark("a\xD8\x9C"));
  EXPECT_FALSE(has_direction_mark("a\xE2\x80\xAE\xFF"));
}

// A peer's text gives at most `console_text_limit` bytes to a console line, escapes included,
// and says how many bytes it left out.
TEST(Text, EscapedTextIsBoundedForTheConsole) {
  const auto limit = console_text_limit;
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain, at the limit", std::string(limit, 'a'), std::string(limit, 'a')},
      {"plain, one beyond", std::string(limit + 1, 'a'),
       std::string(limit, 'a') + "\xE2\x80\xA6(1 more bytes)"},
      // Each U+0001 prints as five bytes: 820 of them fill the line (4 100 bytes).
      {"16 MiB of controls", std::string(std::size_t{16} << 20, '\x01'),
       [] {
         std::string out;
         for (int i = 0; i < 820; ++i)
           out += "\\u{1}";
         return out + "\xE2\x80\xA6(" + std::to_string((std::size_t{16} << 20) - 820) +
                " more bytes)";
       }()},
      // A character is never cut in two.
      {"multi-byte", std::string(limit - 1, 'a') + "\xC3\xB6\xC3\xB6",
       std::string(limit - 1, 'a') + "\xC3\xB6\xE2\x80\xA6(2 more bytes)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escape_controls(c.in), c.out) << c.name;
}

// The one UTF-8 check: peer texts, settings, and the connection's rejected lines.
TEST(Text, RecognisesWellFormedUtf8) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii \xC3\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xFF", false},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x82", false},
      {"a\x80", false},  // lone continuation byte
      {std::string(1000, 'a') + "\xE2\x82\xAC" + std::string(1000, 'b'), true},
      {std::string(1000, 'a') + "\xED\xBF\xBF" + std::string(1000, 'b'), false},
      {std::string(4099, 'a') + "\xC3", false},  // cut short at the very end
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes.size();
}

TEST(Text, PrefixNeverCutsASequence) {
  const struct {
    std::string_view in;
    std::size_t max;
    std::string_view out;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcd", 2, "ab"},
      {"a\xC3\xB6", 2, "a"},  // would split the two-byte sequence
      {"a\xC3\xB6", 3, "a\xC3\xB6"},
      {"\xF0\x9F\x98\x80x", 3, ""},  // a four-byte sequence does not fit at all
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"a\x80\x80\x80\x80\x80"
       "b",
       4, "a\x80\x80\x80"},  // malformed: cut where asked
      {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_prefix(c.in, c.max), c.out) << c.in << " " << c.max;
}

// What the screens show of a long name or body: the cut never splits a character, and the "…"
// comes only when something was left out.
TEST(Text, ShortensOnACharacterBoundaryWithAnEllipsisOnlyWhenCut) {
  const struct {
    const char* name;
    std::string_view in;
    std::size_t max;
    std::string_view kept;
    std::string_view shown;
  } cases[] = {
      {"empty", "", 4, "", ""},
      {"empty, nothing allowed", "", 0, "", ""},
      {"shorter", "ab", 4, "ab", "ab"},
      {"exact fit", "abcd", 4, "abcd", "abcd"},
      {"one beyond", "abcde", 4, "abcd", "abcd\xE2\x80\xA6"},
      {"nothing allowed", "a", 0, "", "\xE2\x80\xA6"},
      {"multi-byte, exact fit", "a\xC3\xB6", 3, "a\xC3\xB6", "a\xC3\xB6"},
      {"multi-byte, cut before it", "a\xC3\xB6", 2, "a", "a\xE2\x80\xA6"},
      {"four bytes that do not fit", "\xF0\x9F\x98\x80", 3, "", "\xE2\x80\xA6"},
      {"an ellipsis kept whole", "\xE2\x80\xA6\xE2\x80\xA6", 5, "\xE2\x80\xA6",
       "\xE2\x80\xA6\xE2\x80\xA6"},
  };
  for (const auto& c : cases) {
    const Shortened shortened = shorten(c.in, c.max);
    EXPECT_EQ(shortened.kept, c.kept) << c.name;
    EXPECT_EQ(shortened.shown(), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace client::core
