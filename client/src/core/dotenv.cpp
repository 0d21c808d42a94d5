#include "core/dotenv.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#ifdef _WIN32
// The build may define these already (it does for every file on Windows).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <stdlib.h>  // _wputenv_s
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/overloaded.hpp"

namespace client::core {
namespace {

#ifdef _WIN32

// Windows keeps the environment in UTF-16. It is read and written wide, as UTF-8 here: the C
// runtime's narrow copy uses the ANSI code page (text outside it is lost) and cannot hold an
// empty value.
std::optional<std::wstring> widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text.data(), length,
                      nullptr, nullptr);
  return text;
}

// Names that differ only in case are one variable there: compared as the system compares them,
// in upper case.
std::string name_key(std::string_view name) {
  const auto wide = widen(name);
  if (!wide || wide->empty()) return std::string(name);
  std::wstring upper(wide->size(), L'\0');
  const int length = static_cast<int>(wide->size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->data(), length, upper.data(),
                    length, nullptr, nullptr, 0) != length)
    return std::string(name);
  return narrow(upper).value_or(std::string(name));
}

#else

std::string name_key(std::string_view name) {
  return std::string(name);
}

#endif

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
  char peek() const { return text[pos]; }
  void skip_blanks() {
    while (!done() && is_blank(peek()))
      ++pos;
  }
};

// What "$NAME" and "${NAME}" read, and how many bytes they may still add to the file's values.
struct Substitutions {
  const EnvLookup& environment;
  std::map<std::string, std::string, std::less<>> earlier;  // by name_key: the first value
  std::size_t budget = max_substituted_bytes;
};

struct Skipped {};
struct Malformed {};
using LineResult = std::variant<Skipped, DotenvEntry, Malformed>;

std::string_view trim_line(std::string_view line) {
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
  Cursor after{in.text, in.pos + keyword.size()};
  if (after.done() || !is_blank(after.peek())) return;
  after.skip_blanks();
  if (!after.done() && starts_name(after.peek())) in = after;
}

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
  return false;
}

// At a "$". A "$" that starts no name is kept as it is.
bool read_substitution(Cursor& in, Substitutions& subs, std::string& out) {
  ++in.pos;
  std::string name;
  if (!in.done() && in.peek() == '{') {
    const std::size_t close = in.text.find('}', in.pos + 1);
    if (close == std::string_view::npos) return false;
    name = in.text.substr(in.pos + 1, close - in.pos - 1);
    in.pos = close + 1;
  } else {
    const std::size_t start = in.pos;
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
    const auto earlier = subs.earlier.find(name_key(name));
    if (earlier != subs.earlier.end()) value = earlier->second;
  }
  if (!value) return true;
  if (value->size() > subs.budget) return false;
  subs.budget -= value->size();
  out += *value;
  return true;
}

// At an opening single quote.
bool read_single_quoted(Cursor& in, std::string& out) {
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
  return false;
}

// After a blank that ends the value: nothing but blanks and a comment.
bool only_comment_follows(Cursor in) {
  in.skip_blanks();
  return in.done() || in.peek() == '#';
}

// From the first character after "=" and its blanks to the end of the line.
std::optional<std::string> read_value(Cursor& in, Substitutions& subs) {
  std::string value;
  if (!in.done() && in.peek() == '#') return value;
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
  if (in.done() || in.peek() != '=') return Malformed{};
  ++in.pos;
  in.skip_blanks();
  auto value = read_value(in, subs);
  // No environment can hold a NUL byte; cutting the value there would set something else.
  if (!value || value->find('\0') != std::string::npos) return Malformed{};
  return DotenvEntry{std::string(name), std::move(*value)};
}

bool is_variable_name(const std::string& name) {
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string::npos;
}

#ifdef _WIN32

// Names are compared without case there; the system's own lookup does that.
std::optional<std::string> lookup_in_environment(const std::string& name) {
  return environment_value(name);
}

void set_variables(const std::vector<const DotenvEntry*>& fresh) {
  for (const DotenvEntry* entry : fresh) {
    const auto name = widen(entry->name);
    const auto value = widen(entry->value);
    if (!name || !value) continue;  // not UTF-8: no such text exists in a Windows environment
    SetEnvironmentVariableW(name->c_str(), value->c_str());
    // The C runtime's copy too (other libraries read that one), where it can hold the value: it
    // would remove a variable set empty.
    if (!value->empty()) _wputenv_s(name->c_str(), value->c_str());
  }
}

#else

// The environment as a table, read once: each lookup in `environ` itself would walk it whole.
using EnvironmentTable = std::unordered_map<std::string, std::string>;

EnvironmentTable read_environment() {
  EnvironmentTable table;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    table.try_emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return table;
}

// Tells the leak checker that `memory` stays with the environment on purpose: a later setenv
// moves the environment to a table of glibc's own, and unsetenv drops texts without freeing.
void never_freed([[maybe_unused]] const void* memory) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_ignore_object(memory);
#endif
}

// Adds every fresh variable at once: a new table of "NAME=value" entries in place of `environ`.
// Setting them one by one costs a walk of the whole environment each (100 000 variables took
// 22 s). The table and its texts are never freed, as the environment refers to them until the
// process ends; setenv and unsetenv go on working on it.
void set_variables(const std::vector<const DotenvEntry*>& fresh) {
  if (fresh.empty()) return;
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr)
    ++count;
  auto* table = new char*[count + fresh.size() + 1];
  never_freed(table);
  std::copy(environ, environ + count, table);
  for (const DotenvEntry* entry : fresh) {
    const std::string text = entry->name + "=" + entry->value;
    auto* copy = new char[text.size() + 1];
    never_freed(copy);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    table[count++] = copy;
  }
  table[count] = nullptr;
  environ = table;
}

#endif

// The whole lines within the first `max_dotenv_file_bytes`; nothing when the file cannot be read.
std::optional<std::string> read_dotenv_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (text.size() <= max_dotenv_file_bytes) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
    if (!in) return std::nullopt;
  }
  if (text.size() > max_dotenv_file_bytes) {
    // The line that crosses the limit ends the reading, as a malformed one would.
    const std::size_t last_newline = text.rfind('\n', max_dotenv_file_bytes - 1);
    text.resize(last_newline == std::string::npos ? 0 : last_newline + 1);
  }
  return text;
}

}  // namespace

DotenvParse parse_dotenv(std::string_view text, const EnvLookup& environment) {
  DotenvParse result;
  Substitutions subs{environment, {}};
  std::size_t number = 0;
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
                         subs.earlier.try_emplace(name_key(entry.name), entry.value);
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

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  for (std::filesystem::path dir = start;; dir = dir.parent_path()) {
    std::error_code error;
    std::filesystem::path candidate = dir / ".env";
    // A regular file only: a directory cannot be read, and a pipe could block the start-up.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    if (!dir.has_relative_path() || dir.parent_path() == dir) return std::nullopt;
  }
}

std::optional<std::string> environment_value(const std::string& name) {
  if (!is_variable_name(name)) return std::nullopt;
#ifdef _WIN32
  const auto wide_name = widen(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < value.size()) {  // fitted: `length` characters, an empty value included
      value.resize(length);
      break;
    }
    value.resize(length);  // too small: `length` is the size it needs
  }
  return narrow(value);  // a lone surrogate is no text: as good as unset
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

void apply_dotenv() {
  try {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return;
    const auto file = find_dotenv(cwd);
    if (!file) return;
    const auto text = read_dotenv_text(*file);
    if (!text) return;
#ifdef _WIN32
    const EnvLookup environment = lookup_in_environment;
#else
    const auto table = read_environment();
    const EnvLookup environment = [&table](const std::string& name) -> std::optional<std::string> {
      const auto found = table.find(name);
      if (found == table.end()) return std::nullopt;
      return found->second;
    };
#endif
    // The first line that names a variable the environment lacks sets it; the others leave it.
    const DotenvParse parsed = parse_dotenv(*text, environment);
    std::vector<const DotenvEntry*> fresh;
    std::unordered_set<std::string> named;
    for (const DotenvEntry& entry : parsed.entries) {
      if (is_variable_name(entry.name) && named.insert(name_key(entry.name)).second &&
          !environment(entry.name))
        fresh.push_back(&entry);
    }
    set_variables(fresh);
  } catch (const std::exception&) {
    // Out of memory on the way: nothing is set, as for a file that cannot be read.
  }
}

}  // namespace client::core
