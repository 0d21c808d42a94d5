#pragma once

#include <functional>

#include "message.hpp"

namespace client::ui {

// Where widgets send their messages: the program's update loop.
using Dispatch = std::function<void(Message)>;

}  // namespace client::ui
