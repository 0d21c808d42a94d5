#include "core/update.hpp"

#include "base/overloaded.hpp"
#include "core/widget_ids.hpp"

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

// The focus follows the user: into the chat input once signed in; after a failed sign-in into
// the password, selected, so that typing it again replaces it.
Task on_login_result(State& state, LoginOutcome outcome) {
  return std::visit(
      base::overloaded{
          [&state](LoginToken& token) {
            state.token = std::move(token.token);
            return state.show_chat();
          },
          // The error text is neither shown nor printed.
          [&state](const LoginFailure&) {
            state.screen = Screen::Login;
            return Task::of(action::Focus{.id = login_password_field, .select_all = true});
          },
      },
      outcome);
}

// A closed dialog hands the focus back to the chat input, which it covered.
Task close_modal(State& state) {
  state.modal.reset();
  return Task::of(action::Focus{.id = chat_field});
}

Task on_modal_message(State& state, create_channel_modal::Message message) {
  if (!state.modal) return Task::none();  // no dialog open: dropped
  auto outcome = state.modal->update(std::move(message));
  return std::visit(base::overloaded{
                        [](modal_outcome::Stay) { return Task::none(); },
                        [&state](modal_outcome::Close) { return close_modal(state); },
                        [&state](modal_outcome::Create& create) {
                          if (!state.sender)
                            return Task::none();  // not connected yet: the dialog stays open
                          // A full or closed queue loses the request silently, as if it had been
                          // sent.
                          (void)state.sender->try_send(protocol::client::CreateChannel{
                              .name = std::move(create.name), .is_private = create.is_private});
                          return close_modal(state);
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
            return Task::of(action::Focus{.id = channel_name_field});
          },
          [&](msg::ModalMessage& m) { return on_modal_message(state, std::move(m.message)); },
          [&](msg::AuthMessage& m) { return on_auth_message(state, std::move(m.message)); },
          [&](msg::LoginResult& m) { return on_login_result(state, std::move(m.outcome)); },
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
