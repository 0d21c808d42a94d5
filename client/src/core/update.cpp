#include "update.hpp"

namespace client::ui {
namespace {

Task on_auth_message(State& state, LoginMessage message) {
  auto outcome = state.auth.update(std::move(message));
  if (auto* task = std::get_if<Task>(&outcome)) return std::move(*task);
  if (auto* request = std::get_if<AuthComponent::LoginRequest>(&outcome)) {
    state.screen = Screen::Waiting;
    return Task::of(action::Login{std::move(request->username), std::move(request->password)});
  }
  return Task::none();
}

void on_login_result(State& state, LoginOutcome outcome) {
  if (auto* token = std::get_if<LoginToken>(&outcome)) {
    state.token = std::move(token->token);
    state.screen = Screen::Chat;
  } else {
    state.screen = Screen::Login;  // the error text is neither shown nor printed
  }
}

}  // namespace

Task update(State& state, Message message) {
  return std::visit(
      [&state](auto&& m) -> Task {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::SendMessage>) {
          state.send_current_message();
        } else if constexpr (std::is_same_v<M, msg::UpdateMessage>) {
          state.current_message = std::move(m.text);
        } else if constexpr (std::is_same_v<M, msg::SwitchChannel>) {
          state.switch_channel(m.channel_id);
        } else if constexpr (std::is_same_v<M, msg::ConnMessage>) {
          return state.apply_conn_event(std::move(m.event));
        } else if constexpr (std::is_same_v<M, msg::OpenModal>) {
          state.modal = CreateChannelModal{};
        } else if constexpr (std::is_same_v<M, msg::ModalMessage>) {
          handle_modal_message(state, std::move(m.message));
        } else if constexpr (std::is_same_v<M, msg::AuthMessage>) {
          return on_auth_message(state, std::move(m.message));
        } else if constexpr (std::is_same_v<M, msg::LoginResult>) {
          on_login_result(state, std::move(m.outcome));
        } else if constexpr (std::is_same_v<M, msg::ImageFetched>) {
          store_fetched_image(state.images, std::move(m.url), std::move(m.bytes));
        } else if constexpr (std::is_same_v<M, msg::FocusNext>) {
          return Task::of(action::FocusNext{});
        } else if constexpr (std::is_same_v<M, msg::FocusPrevious>) {
          return Task::of(action::FocusPrevious{});
        } else if constexpr (std::is_same_v<M, msg::NextChannel>) {
          state.channel_next();
        } else {
          static_assert(std::is_same_v<M, msg::PreviousChannel>);
          state.channel_previous();
        }
        return Task::none();
      },
      std::move(message));
}

}  // namespace client::ui
