#pragma once

#include <string>
#include <variant>

namespace client::core {

// The answer of the login request: a token or an error text.
struct LoginToken {
  std::string token;
  friend bool operator==(const LoginToken&, const LoginToken&) = default;
};
struct LoginFailure {
  std::string message;
  friend bool operator==(const LoginFailure&, const LoginFailure&) = default;
};
using LoginOutcome = std::variant<LoginToken, LoginFailure>;

}  // namespace client::core
