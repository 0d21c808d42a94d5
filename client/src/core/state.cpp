/*
 * Builds the start-up state and switches it to the chat screen, handing each focus change back as
 * a task instead of carrying it out.
 */
#include "core/state.hpp"

#include "core/widget_ids.hpp"

namespace client::core {

std::pair<State, Task> State::create(std::optional<std::string> token) {
  State state;
  state.token = std::move(token);
  // Tests the member, as the parameter has been moved from.
  Task startup = state.token ? Task::none() : Task::of(action::Focus{login_username_field});
  return {std::move(state), std::move(startup)};
}

Task State::show_chat() {
  if (screen == Screen::Chat) return Task::none();  // the user may have moved the focus since
  screen = Screen::Chat;
  return Task::of(action::Focus{.id = chat_field});
}

}  // namespace client::core
