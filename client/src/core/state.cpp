#include "core/state.hpp"

namespace client::core {

std::pair<State, Task> State::create(std::optional<std::string> token) {
  State state;
  state.token = std::move(token);
  Task startup = state.token ? Task::none() : Task::of(action::Focus{login_username_field});
  return {std::move(state), std::move(startup)};
}

}  // namespace client::core
