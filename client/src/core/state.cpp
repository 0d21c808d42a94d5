#include "core/state.hpp"

#include "core/dotenv.hpp"
#include "core/text.hpp"

namespace client::core {

std::pair<State, Task> State::create(std::optional<std::string> token) {
  State state;
  state.token = std::move(token);
  Task startup = state.token ? Task::none() : Task::of(action::Focus{login_username_field});
  return {std::move(state), std::move(startup)};
}

std::pair<State, Task> State::from_environment() {
  std::optional<std::string> token;
  if (auto value = environment_value("TOKEN"); value && is_valid_utf8(*value))
    token = std::move(value);
  return create(std::move(token));
}

}  // namespace client::core
