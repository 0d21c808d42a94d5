#include "core/dotenv_file.hpp"

#include <fstream>
#include <system_error>

namespace client::core {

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

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  for (std::filesystem::path dir = start;; dir = dir.parent_path()) {
    std::error_code error;
    std::filesystem::path candidate = dir / ".env";
    // A regular file only: a directory cannot be read, and a pipe could block the start-up.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    if (!dir.has_relative_path() || dir.parent_path() == dir) return std::nullopt;
  }
}

}  // namespace client::core
