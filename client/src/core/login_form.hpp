#pragma once

#include <string>
#include <variant>

#include "core/task.hpp"

namespace client::core {

// The login form's messages.
namespace login_message {
struct UsernameChanged {  // every edit of the user-name field: its whole new text
  std::string text;
  friend bool operator==(const UsernameChanged&, const UsernameChanged&) = default;
};
struct PasswordChanged {  // every edit of the password field
  std::string text;
  friend bool operator==(const PasswordChanged&, const PasswordChanged&) = default;
};
struct UsernameSubmitted {  // Enter in the user-name field
  friend bool operator==(const UsernameSubmitted&, const UsernameSubmitted&) = default;
};
struct Submit {  // Enter in the password field, or the button
  friend bool operator==(const Submit&, const Submit&) = default;
};
}  // namespace login_message

using LoginMessage = std::variant<login_message::UsernameChanged, login_message::PasswordChanged,
                                  login_message::UsernameSubmitted, login_message::Submit>;

// The login form's contents.
struct AuthComponent {
  std::string username;
  std::string password;

  // The outcome of one message: nothing, a widget task, or a login request.
  struct LoginRequest {
    std::string username;
    std::string password;
    friend bool operator==(const LoginRequest&, const LoginRequest&) = default;
  };
  using Outcome = std::variant<std::monostate, Task, LoginRequest>;

  Outcome update(LoginMessage message);
};

}  // namespace client::core
