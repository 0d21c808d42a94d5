#include "core/update.hpp"

#include "base/overloaded.hpp"

namespace client::core {
namespace {

Task on_auth_message(State& state, LoginMessage message) {
  auto outcome = state.auth.update(std::move(message));
  return std::visit(base::overloaded{
                        [](std::monostate) { return Task::none(); },
                        [](Task& task) { return std::move(task); },
                        [&state](AuthComponent::LoginRequest& request) {
                          state.screen = Screen::Waiting;
                          return Task::of(action::Login{std::move(request.username),
                                                        std::move(request.password)});
                        },
                    },
                    outcome);
}

void on_login_result(State& state, LoginOutcome outcome) {
  std::visit(base::overloaded{
                 [&state](LoginToken& token) {
                   state.token = std::move(token.token);
                   state.screen = Screen::Chat;
                 },
                 // The error text is neither shown nor printed.
                 [&state](const LoginFailure&) { state.screen = Screen::Login; },
             },
             outcome);
}

void on_modal_message(State& state, create_channel_modal::Message message) {
  if (!state.modal) return;  // no dialog open: dropped
  auto outcome = state.modal->update(std::move(message));
  std::visit(base::overloaded{
                 [](modal_outcome::Stay) {},
                 [&state](modal_outcome::Close) { state.modal.reset(); },
                 [&state](modal_outcome::Create& create) {
                   if (!state.sender) return;  // not connected yet: the dialog stays open
                   // A full or closed queue loses the request silently, as if it had been sent.
                   (void)state.sender->try_send(protocol::client::CreateChannel{
                       .name = std::move(create.name), .is_private = create.is_private});
                   state.modal.reset();
                 },
             },
             outcome);
}

}  // namespace

Task update(State& state, Message&& message) {
  return std::visit(
      base::overloaded{
          [&](msg::SendMessage) {
            state.send_current_message();
            return Task::none();
          },
          [&](msg::UpdateMessage& m) {
            state.current_message = std::move(m.text);
            return Task::none();
          },
          [&](msg::SwitchChannel m) {
            state.switch_channel(m.channel_id);
            return Task::none();
          },
          [&](msg::ConnMessage& m) { return state.apply_conn_event(std::move(m.event)); },
          [&](msg::OpenModal) {
            state.modal = CreateChannelModal{};  // one already open is replaced
            return Task::none();
          },
          [&](msg::ModalMessage& m) {
            on_modal_message(state, std::move(m.message));
            return Task::none();
          },
          [&](msg::AuthMessage& m) { return on_auth_message(state, std::move(m.message)); },
          [&](msg::LoginResult& m) {
            on_login_result(state, std::move(m.outcome));
            return Task::none();
          },
          [&](msg::ImageFetched& m) {
            store_fetched_image(state.images, std::move(m.url), std::move(m.bytes));
            return Task::none();
          },
          [](msg::FocusNext) { return Task::of(action::FocusNext{}); },
          [](msg::FocusPrevious) { return Task::of(action::FocusPrevious{}); },
          [&](msg::NextChannel) {
            state.channel_next();
            return Task::none();
          },
          [&](msg::PreviousChannel) {
            state.channel_previous();
            return Task::none();
          },
      },
      message);
}

}  // namespace client::core
