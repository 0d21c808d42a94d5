#pragma once

// The process environment, read and written the same way on every system. The one file that
// knows how each system keeps its environment.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client::core {

// A name an environment can hold: not empty, no "=" and no NUL byte.
bool is_variable_name(std::string_view name);

// What two names that the system takes for the same variable have in common: the name itself,
// or on Windows, which compares names without regard to case, its upper-case form.
std::string variable_key(std::string_view name);

// The variable `name` of the process environment, nothing when unset; an empty value is a value.
std::optional<std::string> environment_value(const std::string& name);

// The whole environment, read once, for many lookups: each lookup in the environment itself
// would walk it whole.
class EnvironmentSnapshot {
 public:
  EnvironmentSnapshot();
  std::optional<std::string> value(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, std::string>> sorted_;  // by variable_key
};

// Sets every variable of `fresh` (names the environment lacks, each once), empty values
// included, in time linear in the environment and `fresh`. Changes the process environment: call
// it before any other thread starts.
void add_environment_variables(const std::vector<std::pair<std::string, std::string>>& fresh);

}  // namespace client::core
