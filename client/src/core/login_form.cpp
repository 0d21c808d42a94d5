#include "login_form.hpp"

namespace client::ui {

AuthComponent::Outcome AuthComponent::update(LoginMessage message) {
  return std::visit(
      [this](auto&& m) -> Outcome {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, login_message::UsernameChanged>) {
          username = std::move(m.text);
        } else if constexpr (std::is_same_v<M, login_message::PasswordChanged>) {
          password = std::move(m.text);
        } else if constexpr (std::is_same_v<M, login_message::UsernameSubmitted>) {
          return Task::of(action::FocusNext{});
        } else if (!username.empty() && !password.empty()) {
          return LoginRequest{username, password};  // copies: the form keeps its texts
        }
        return std::monostate{};
      },
      std::move(message));
}

}  // namespace client::ui
