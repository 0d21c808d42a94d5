/*
 * Turns the environment into Settings through two filters: the first drops a value that is unset
 * or not UTF-8, the second also drops an empty one.
 */
#include "core/settings.hpp"

#include "core/text.hpp"

namespace client::core {
namespace {

std::optional<std::string> text_setting(const EnvLookup& environment, const char* name) {
  auto value = environment(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

Settings read_settings(const EnvLookup& environment) {
  // An empty HOST or TOKEN therefore stays a set, empty string, while an empty AUTH_URL or
  // AUTH_CA_FILE becomes nothing.
  return Settings{
      .host = text_setting(environment, "HOST"),
      .token = text_setting(environment, "TOKEN"),
      .auth_url = non_empty(text_setting(environment, "AUTH_URL")),
      .auth_ca_file = non_empty(text_setting(environment, "AUTH_CA_FILE")),
  };
}

}  // namespace client::core
