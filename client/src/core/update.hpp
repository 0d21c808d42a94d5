#pragma once

#include "message.hpp"
#include "state.hpp"
#include "task.hpp"

namespace client::ui {

// Applies one message to the State; the only code that changes it after start-up.
Task update(State& state, Message&& message);

}  // namespace client::ui
