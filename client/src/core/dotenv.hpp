#pragma once

#include <cstddef>
#include <filesystem>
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
// otherwise grow a small file into gigabytes. Names are compared as the system compares them:
// on Windows, "Path" and "PATH" are one name.
inline constexpr std::size_t max_substituted_bytes = std::size_t{1} << 20;
DotenvParse parse_dotenv(std::string_view text, const EnvLookup& environment);

// Only the lines that end within this many bytes of the file are read: the line that crosses it
// ends the reading like a malformed one.
inline constexpr std::size_t max_dotenv_file_bytes = std::size_t{1} << 20;

// ".env" in `start` or the nearest of its parents that has one as a regular file.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Looks for ".env" in the working directory and its parents and sets every variable it names
// that the environment does not have yet, as if line by line: a substitution sees what earlier
// lines set. A missing, unreadable or malformed file is ignored silently; reading stops at the
// first malformed line. The cost is linear in the sizes of the file and the environment. An
// empty value sets the variable, empty (also on Windows, whose C runtime would remove it).
// Changes the process environment: call it before any other thread starts.
void apply_dotenv();

// The variable `name` of the process environment, nothing when unset; an empty value is a value.
// UTF-8 text on every system (Windows' wide environment is converted; what is not text there, a
// lone surrogate, counts as unset).
std::optional<std::string> environment_value(const std::string& name);

}  // namespace client::core
