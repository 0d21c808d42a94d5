#pragma once

#include <functional>

#include "core/message.hpp"
#include "runtime/dispatch.hpp"

namespace client::app {

// The keyboard subscription: a filter on the whole application that turns the shortcut keys
// (shortcut_for) into messages for `dispatch`. Returns how to remove it.
std::function<void()> start_keyboard(runtime::Dispatch<core::Message> dispatch);

}  // namespace client::app
