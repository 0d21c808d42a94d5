#include "core/dotenv.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/dotenv_file.hpp"
#include "core/dotenv_parser.hpp"
#include "core/environment.hpp"

namespace client::core {

void apply_dotenv() {
  try {
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return;
    const auto file = find_dotenv(cwd);
    if (!file) return;
    const auto text = read_dotenv_text(*file);
    if (!text) return;
    const EnvironmentSnapshot snapshot;
    const EnvLookup environment = [&snapshot](const std::string& name) {
      return snapshot.value(name);
    };
    // The first line that names a variable the environment lacks sets it; the others leave it.
    DotenvParse parsed = parse_dotenv(*text, environment);
    std::vector<std::pair<std::string, std::string>> fresh;
    std::unordered_set<std::string> named;
    for (DotenvEntry& entry : parsed.entries) {
      if (is_variable_name(entry.name) && named.insert(variable_key(entry.name)).second &&
          !snapshot.value(entry.name))
        fresh.emplace_back(std::move(entry.name), std::move(entry.value));
    }
    add_environment_variables(fresh);
  } catch (const std::exception&) {
    // Out of memory on the way: nothing is set, as for a file that cannot be read.
  }
}

}  // namespace client::core
