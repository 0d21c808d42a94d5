// The two escapers of the console agree where their rules meet. `protocol::debug_quoted` writes
// the exact debug text of the packets (quotes and backslashes escaped, bytes that are not UTF-8
// passed on); `core::escape_controls` makes a peer's text safe for the terminal (quotes and
// backslashes kept, bytes that are not UTF-8 escaped, the length bounded). On well-formed UTF-8
// without quotes or backslashes, short enough not to be cut, both escape every control alike, so
// the quoted form is the console form in quotes. Neither may crash on any input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "protocol/debug_text.hpp"

namespace {

// The longest escape of one byte ("\u{1b}"): texts up to the limit over it are never cut.
constexpr std::size_t longest_escape = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = protocol::debug_quoted(input);
  const std::string escaped = client::core::escape_controls(input);
  if (quoted.size() < input.size() + 2 || quoted.front() != '"' || quoted.back() != '"')
    std::abort();

  std::string shared;
  for (const char c :
       client::core::utf8_prefix(input, client::core::console_text_limit / longest_escape))
    if (c != '"' && c != '\\') shared.push_back(c);
  if (!client::core::is_valid_utf8(shared)) return 0;
  if (protocol::debug_quoted(shared) != "\"" + client::core::escape_controls(shared) + "\"")
    std::abort();
  return 0;
}
