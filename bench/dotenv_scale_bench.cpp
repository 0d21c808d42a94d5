// How long applying a large `.env` takes: by default 16 000 variables in one 1 MiB file (the most
// the loader reads), in a folder of its own. It changes the process environment, so each figure
// is one run of this program: `dotenv_scale_bench [LINES]`, compared across sizes by the caller.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/dotenv.hpp"
#include "core/dotenv_file.hpp"
#include "core/environment.hpp"

namespace {

namespace fs = std::filesystem;

// "DOTENV_SCALE_<i>=<value>" lines of one width, as many as fit in the loader's limit.
std::string dotenv_text(int lines) {
  const std::size_t width = client::core::max_dotenv_file_bytes / static_cast<std::size_t>(lines);
  std::string text;
  text.reserve(client::core::max_dotenv_file_bytes);
  for (int i = 0; i < lines; ++i) {
    std::string line = "DOTENV_SCALE_" + std::to_string(i) + "=";
    line.resize(width > line.size() + 1 ? width - 1 : line.size() + 1, 'v');
    text += line + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 16000;
  if (lines <= 0) {
    std::fprintf(stderr, "usage: dotenv_scale_bench [LINES]\n");
    return 2;
  }
  const std::string text = dotenv_text(lines);
  fs::path folder;
  std::random_device random;
  do {
    folder = fs::temp_directory_path() / ("dotenv_scale_" + std::to_string(random()));
  } while (!fs::create_directory(folder));
  std::ofstream(folder / ".env", std::ios::binary) << text;
  fs::current_path(folder);

  const auto start = std::chrono::steady_clock::now();
  client::core::apply_dotenv();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  const std::string last = "DOTENV_SCALE_" + std::to_string(lines - 1);
  const bool set =
      client::core::environment_value(last).has_value() && std::getenv(last.c_str()) != nullptr;
  std::printf("dotenv_scale_bench: %d lines, %zu KiB: %.3f s; the last variable %s\n", lines,
              text.size() / 1024, took.count(), set ? "is set" : "is NOT set");
  fs::current_path(folder.parent_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return set ? 0 : 1;
}
