#pragma once

// Finding the `.env` file and reading it, within a bound.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace client::core {

// Only the lines that end within this many bytes of the file are read: the line that crosses it
// ends the reading like a malformed one.
inline constexpr std::size_t max_dotenv_file_bytes = std::size_t{1} << 20;

// ".env" in `start` or the nearest of its parents that has one as a regular file.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// The whole lines within the first `max_dotenv_file_bytes`; nothing when the file cannot be read.
std::optional<std::string> read_dotenv_text(const std::filesystem::path& file);

}  // namespace client::core
