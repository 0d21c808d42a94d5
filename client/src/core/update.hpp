#pragma once

#include "core/message.hpp"
#include "core/state.hpp"
#include "core/task.hpp"

namespace client::core {

// Applies one message to the State; the only code that changes it after start-up.
Task update(State& state, Message&& message);

}  // namespace client::core
