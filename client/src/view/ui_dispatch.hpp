#pragma once

#include "dispatch.hpp"
#include "message.hpp"

namespace client::ui {

// Where the widgets send this client's messages.
using Dispatch = runtime::Dispatch<Message>;

}  // namespace client::ui
