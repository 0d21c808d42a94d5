#pragma once

// The `.env` syntax, read into assignments: a pure function, fuzzed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::core {

// One assignment of a `.env` file, its value with quotes, escapes and substitutions resolved.
struct DotenvEntry {
  std::string name;
  std::string value;
  bool operator==(const DotenvEntry&) const = default;
};

// What a `.env` text gives: its assignments in file order, up to the first malformed line.
struct DotenvParse {
  std::vector<DotenvEntry> entries;
  std::optional<std::size_t> malformed_line;  // 1-based; reading stopped there
};

// The process environment as the parser sees it: a variable's value, or nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Text in `.env` syntax -> its assignments. "$NAME" and "${NAME}" take the environment's value,
// else the value the first earlier line gave the name (the one applied: a later line never
// overrides), else nothing. A value holding a NUL byte, which no
// environment can store, makes its line malformed, and so does a substitution that would take
// the text substituted in the whole file beyond `max_substituted_bytes`: repeated "$NAME" would
// otherwise grow a small file into gigabytes.
inline constexpr std::size_t max_substituted_bytes = std::size_t{1} << 20;
DotenvParse parse_dotenv(std::string_view text, const EnvLookup& environment);

}  // namespace client::core
