/*
 * Applies one form message at a time: edits replace the stored text and answer nothing, while the
 * submits answer with a focus task or a login request for the caller to carry out.
 */
#include "core/login_form.hpp"

#include "base/overloaded.hpp"

namespace client::core {

AuthComponent::Outcome AuthComponent::update(LoginMessage message) {
  return std::visit(
      base::overloaded{
          [this](login_message::UsernameChanged& m) -> Outcome {
            username = std::move(m.text);
            return std::monostate{};
          },
          [this](login_message::PasswordChanged& m) -> Outcome {
            password = std::move(m.text);
            return std::monostate{};
          },
          [](login_message::UsernameSubmitted) -> Outcome { return Task::of(action::FocusNext{}); },
          [this](login_message::Submit) -> Outcome {
            // With either text empty a submit does nothing; a text of spaces still counts as
            // filled.
            if (username.empty() || password.empty()) return std::monostate{};
            return LoginRequest{username, password};  // the form keeps its texts
          },
      },
      message);
}

}  // namespace client::core
