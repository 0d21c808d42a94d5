#pragma once

#include "core/message.hpp"
#include "runtime/dispatch.hpp"

namespace client::view {

// Where the widgets send this client's messages.
using Dispatch = runtime::Dispatch<core::Message>;

}  // namespace client::view
