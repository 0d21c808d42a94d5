#pragma once

#include <string>
#include <string_view>

#include "core/login_outcome.hpp"
#include "core/settings.hpp"
#include "http/post.hpp"

namespace client::auth {

// The login service's base address when AUTH_URL does not name another. No public name is
// assumed: a password is never sent to a host that its user has not named, so without the
// setting the service is looked for on this computer.
inline constexpr std::string_view default_auth_url = "https://localhost";

// Where the login goes. Plain http is accepted for a loopback host only.
struct AuthSettings {
  std::string url{default_auth_url};  // the base; the request goes to its path "/login"
  std::string ca_file{};              // extra trust for a private service; "" for the system's
  http::TransferLimits limits = http::post_limits;  // fixed; shorter in the tests
  // When set and it turns true, a login under way is abandoned (a failure) within a second.
  std::shared_ptr<const std::atomic<bool>> cancelled{};

  // AUTH_URL and AUTH_CA_FILE of `settings`; unset or empty keeps the defaults.
  static AuthSettings from(const core::Settings& settings);
};

// Exchanges a user name and a password for an access token: a POST of the two as compact JSON to
// "<base>/login", answered by a single JSON string. Blocks until the service answers or the
// exchange fails, within `AuthSettings::limits`: run it on a worker thread. A redirect is a
// failure like any other status that is not 2xx; the password goes nowhere else. Every failure
// is a LoginFailure whose text never holds the password.
// With the default settings: the service on this computer.
core::LoginOutcome login(std::string username, std::string password);
core::LoginOutcome login(std::string username, std::string password, const AuthSettings& settings);

}  // namespace client::auth
