#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/dotenv_parser.hpp"

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_name(std::string_view name) {
  if (name.empty() || !(is_letter(name[0]) || name[0] == '_')) return false;
  for (const char c : name) {
    if (!(is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return true;
}

// A few set variables, one long, so that substitutions have something to insert.
std::optional<std::string> environment(const std::string& name) {
  if (name == "A") return "a";
  if (name == "Q") return "'\"$\\ #";
  if (name == "LONG") return std::string(4096, 'x');
  return std::nullopt;
}

// A broken property ends the run as a crash, which the fuzzer and the corpus replay both report.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const client::core::DotenvParse result = client::core::parse_dotenv(text, environment);

  std::size_t lines = 1;
  for (const char c : text)
    lines += c == '\n';
  check(result.entries.size() <= lines);
  std::size_t value_bytes = 0;
  for (const auto& entry : result.entries) {
    check(is_name(entry.name));
    check(entry.value.find('\0') == std::string::npos);
    value_bytes += entry.value.size();
  }
  check(value_bytes <= size + client::core::max_substituted_bytes);

  // The lines before a malformed one read the same on their own, and end cleanly.
  if (result.malformed_line) {
    check(*result.malformed_line <= lines && result.entries.size() < *result.malformed_line);
    std::size_t cut = 0;
    for (std::size_t line = 1; line < *result.malformed_line; ++line)
      cut = text.find('\n', cut) + 1;
    const client::core::DotenvParse before =
        client::core::parse_dotenv(text.substr(0, cut), environment);
    check(!before.malformed_line);
    check(before.entries == result.entries);
  }
  return 0;
}
