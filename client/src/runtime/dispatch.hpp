#pragma once

#include <functional>

namespace client::runtime {

// Where widgets and event sources send their messages: the program's update loop.
template <class Message>
using Dispatch = std::function<void(Message)>;

}  // namespace client::runtime
