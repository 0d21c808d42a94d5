#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/environment.hpp"
#include "core/settings.hpp"
#include "support/environment.hpp"

namespace client::core {
namespace {

using Variables = std::map<std::string, std::string>;

Settings settings_of(const Variables& variables) {
  return read_settings([&](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

TEST(Settings, EachSettingHasItsOwnRuleForEmptyAndUnset) {
  const struct {
    const char* label;
    Variables variables;
    Settings expected;
  } cases[] = {
      {"unset", {}, {}},
      {"all set",
       {{"HOST", "chat.example.com:4000"},
        {"TOKEN", "t0k"},
        {"AUTH_URL", "https://auth.example.com"},
        {"AUTH_CA_FILE", "/etc/ca.pem"}},
       {"chat.example.com:4000", "t0k", "https://auth.example.com", "/etc/ca.pem"}},
      // An empty HOST is set: it names no port, which the connection reports (status 3).
      // An empty TOKEN is a token. Empty AUTH_* keep their defaults.
      {"all empty",
       {{"HOST", ""}, {"TOKEN", ""}, {"AUTH_URL", ""}, {"AUTH_CA_FILE", ""}},
       {"", "", std::nullopt, std::nullopt}},
      {"not UTF-8", {{"HOST", "bad\xff:4000"}, {"TOKEN", "bad\xff"}, {"AUTH_URL", "\xff"}}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings_of(c.variables), c.expected) << c.label;
}

// The process environment as main reads it, an empty value included.
TEST(Settings, ReadFromTheProcessEnvironment) {
  const struct {
    std::optional<std::string> value;  // nothing: unset
    std::optional<std::string> token;
  } cases[] = {{std::nullopt, std::nullopt}, {"", ""}, {"t0k", "t0k"}, {"bad\xff", std::nullopt}};
  for (const auto& c : cases) {
    testing::ScopedEnv token("TOKEN", c.value);
    EXPECT_EQ(read_settings(environment_value).token, c.token) << c.value.value_or("unset");
  }
}

}  // namespace
}  // namespace client::core
