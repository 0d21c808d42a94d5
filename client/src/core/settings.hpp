#pragma once

// Every setting the client reads, read once at start-up after `.env` is applied.

#include <optional>
#include <string>

#include "core/dotenv_parser.hpp"

namespace client::core {

struct Settings {
  // HOST: the chat server. Set but empty is set: it names no port, and the connection says so.
  // Nothing when unset or not valid UTF-8.
  std::optional<std::string> host;
  // TOKEN: an access token; an empty value is a token too. Nothing when unset or not UTF-8.
  std::optional<std::string> token;
  // AUTH_URL and AUTH_CA_FILE: nothing when unset or empty, so the defaults apply.
  std::optional<std::string> auth_url;
  std::optional<std::string> auth_ca_file;

  bool operator==(const Settings&) const = default;
};

// The settings as `environment` gives them (the process environment: `environment_value`).
Settings read_settings(const EnvLookup& environment);

}  // namespace client::core
