/*
 * Reads text line by line into assignments: a line is trimmed, an "export" skipped, the name read,
 * and the value put together piece by piece. The readers share a Cursor and move it past what they
 * consume; those that return bool append to `out` and report a malformed line with false. One
 * Substitutions object lasts for the whole text and carries earlier values and the remaining
 * budget from line to line. The first malformed line ends the reading, and the entries before it
 * are kept.
 */
#include "core/dotenv_parser.hpp"

#include <map>
#include <variant>

#include "base/overloaded.hpp"
#include "core/environment.hpp"

namespace client::core {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_space(char c) {
  return is_blank(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool starts_name(char c) {
  return is_letter(c) || c == '_';
}
bool continues_name(char c) {
  return starts_name(c) || is_digit(c) || c == '.';
}

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool done() const { return pos >= text.size(); }
  // Needs !done(): the position is not checked here.
  char peek() const { return text[pos]; }
  void skip_blanks() {
    while (!done() && is_blank(peek()))
      ++pos;
  }
};

// What "$NAME" and "${NAME}" read, and how many bytes they may still add to the file's values.
struct Substitutions {
  // Borrowed from the caller of parse_dotenv, for the length of that call.
  const EnvLookup& environment;
  std::map<std::string, std::string, std::less<>> earlier;  // by variable_key: the first value
  std::size_t budget = max_substituted_bytes;
};

struct Skipped {};
struct Malformed {};
using LineResult = std::variant<Skipped, DotenvEntry, Malformed>;

std::string_view trim_line(std::string_view line) {
  // This also takes the "\r" of a line ending in CR LF, which would otherwise become part of an
  // unquoted value.
  while (!line.empty() && is_space(line.back()))
    line.remove_suffix(1);
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start]))
    ++start;
  return line.substr(start);
}

// "export" is the keyword only when blanks and a name follow; "export=1" names a variable.
void skip_export(Cursor& in) {
  constexpr std::string_view keyword = "export";
  if (!in.text.substr(in.pos).starts_with(keyword)) return;
  // Looks ahead on a copy: unless a name follows, `in` stays in front of the word and read_name
  // takes "export" as the name.
  Cursor after{in.text, in.pos + keyword.size()};
  if (after.done() || !is_blank(after.peek())) return;
  after.skip_blanks();
  if (!after.done() && starts_name(after.peek())) in = after;
}

// An empty result means that no name starts here, and the cursor has not moved: "A.B2" is read
// whole, "2A" gives nothing.
std::string_view read_name(Cursor& in) {
  const std::size_t start = in.pos;
  if (in.done() || !starts_name(in.peek())) return {};
  while (!in.done() && continues_name(in.peek()))
    ++in.pos;
  return in.text.substr(start, in.pos - start);
}

// At a backslash.
bool read_escape(Cursor& in, std::string& out) {
  ++in.pos;
  if (in.done()) return false;
  const char c = in.peek();
  ++in.pos;
  if (c == 'n') {
    out.push_back('\n');
    return true;
  }
  if (is_blank(c) || c == '"' || c == '$' || c == '\'' || c == '\\') {
    out.push_back(c);
    return true;
  }
  // Any other character, such as the "t" of "\t", makes the line malformed instead of being kept.
  return false;
}

// At a "$". A "$" that starts no name is kept as it is.
bool read_substitution(Cursor& in, Substitutions& subs, std::string& out) {
  ++in.pos;
  std::string name;
  if (!in.done() && in.peek() == '{') {
    // With "${A}" at the start of the text, pos is 1 and close is 3, so the name is the one
    // character between them and reading goes on at 4. Whatever stands between the braces is
    // looked up as it is.
    const std::size_t close = in.text.find('}', in.pos + 1);
    if (close == std::string_view::npos) return false;
    name = in.text.substr(in.pos + 1, close - in.pos - 1);
    in.pos = close + 1;
  } else {
    const std::size_t start = in.pos;
    // Without braces the name ends at the first character that is no letter or digit, "_"
    // included: "$MY_VAR" looks up MY and leaves "_VAR" as text, while "${MY_VAR}" looks up the
    // whole name.
    while (!in.done() && (is_letter(in.peek()) || is_digit(in.peek())))
      ++in.pos;
    if (in.pos == start) {
      out.push_back('$');
      return true;
    }
    name = in.text.substr(start, in.pos - start);
  }
  std::optional<std::string> value = subs.environment(name);
  if (!value) {
    const auto earlier = subs.earlier.find(variable_key(name));
    if (earlier != subs.earlier.end()) value = earlier->second;
  }
  // A name that neither source knows adds nothing, and the line stays valid.
  if (!value) return true;
  // Compared before subtracting, because the unsigned budget would wrap around: with 10 bytes
  // left, a value of 10 passes and leaves 0, and one of 11 makes the line malformed.
  if (value->size() > subs.budget) return false;
  subs.budget -= value->size();
  out += *value;
  return true;
}

// At an opening single quote.
bool read_single_quoted(Cursor& in, std::string& out) {
  // Nothing is resolved between single quotes: backslashes and "$" are copied as they are, so the
  // next single quote always closes.
  const std::size_t close = in.text.find('\'', in.pos + 1);
  if (close == std::string_view::npos) return false;
  out += in.text.substr(in.pos + 1, close - in.pos - 1);
  in.pos = close + 1;
  return true;
}

// At an opening double quote.
bool read_double_quoted(Cursor& in, Substitutions& subs, std::string& out) {
  ++in.pos;
  while (!in.done()) {
    const char c = in.peek();
    if (c == '"') {
      ++in.pos;
      return true;
    }
    if (c == '\\') {
      if (!read_escape(in, out)) return false;
    } else if (c == '$') {
      if (!read_substitution(in, subs, out)) return false;
    } else {
      out.push_back(c);
      ++in.pos;
    }
  }
  // The line ended before the closing quote. Each line is read alone, so a quoted value cannot run
  // over a line feed.
  return false;
}

// After a blank that ends the value: nothing but blanks and a comment.
bool only_comment_follows(Cursor in) {
  // The cursor is a copy, so looking ahead moves nothing for the caller.
  in.skip_blanks();
  return in.done() || in.peek() == '#';
}

// From the first character after "=" and its blanks to the end of the line.
std::optional<std::string> read_value(Cursor& in, Substitutions& subs) {
  std::string value;
  // A "#" starts a comment here or after a blank, but not inside a word: "A=#b" gives an empty
  // value, "A=b #c" gives "b", and "A=b#c" keeps "b#c".
  if (!in.done() && in.peek() == '#') return value;
  // Pieces that touch are joined, so a"b c"'d' gives "ab cd". A blank outside quotes ends the
  // value, and more text after it, as in "A=b c", makes the line malformed.
  while (!in.done()) {
    const char c = in.peek();
    bool ok = true;
    if (is_blank(c)) {
      return only_comment_follows(in) ? std::optional(std::move(value)) : std::nullopt;
    } else if (c == '\'') {
      ok = read_single_quoted(in, value);
    } else if (c == '"') {
      ok = read_double_quoted(in, subs, value);
    } else if (c == '\\') {
      ok = read_escape(in, value);
    } else if (c == '$') {
      ok = read_substitution(in, subs, value);
    } else {
      value.push_back(c);
      ++in.pos;
    }
    if (!ok) return std::nullopt;
  }
  return value;
}

LineResult read_line(std::string_view raw, Substitutions& subs) {
  const std::string_view line = trim_line(raw);
  if (line.empty() || line.front() == '#') return Skipped{};
  Cursor in{line};
  skip_export(in);
  const std::string_view name = read_name(in);
  if (name.empty()) return Malformed{};
  in.skip_blanks();
  // A name alone is malformed, also after the keyword, as in "export A".
  if (in.done() || in.peek() != '=') return Malformed{};
  ++in.pos;
  in.skip_blanks();
  auto value = read_value(in, subs);
  // No environment can hold a NUL byte; cutting the value there would set something else.
  if (!value || value->find('\0') != std::string::npos) return Malformed{};
  return DotenvEntry{std::string(name), std::move(*value)};
}

}  // namespace

DotenvParse parse_dotenv(std::string_view text, const EnvLookup& environment) {
  DotenvParse result;
  Substitutions subs{environment, {}};
  std::size_t number = 0;
  // start may equal the size: for "A=1\n" a last, empty line is read at 4 and skipped, then start
  // becomes 5 and the loop ends.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    LineResult line = read_line(text.substr(start, end - start), subs);
    const bool malformed =
        std::visit(base::overloaded{
                       [](Skipped) { return false; },
                       [&](DotenvEntry& entry) {
                         // Lines are applied in order and never override:
                         // the first value of a name is the one set.
                         subs.earlier.try_emplace(variable_key(entry.name), entry.value);
                         // Moved only after the value has been copied into `earlier`. A repeated
                         // name is listed again here, so whoever applies the entries must take the
                         // first.
                         result.entries.push_back(std::move(entry));
                         return false;
                       },
                       [](Malformed) { return true; },
                   },
                   line);
    if (malformed) {
      result.malformed_line = number;
      break;
    }
    start = end + 1;
  }
  return result;
}
}  // namespace client::core
