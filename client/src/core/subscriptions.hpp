#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/state.hpp"

namespace client::core {

// Long-running event sources. The runtime compares them by identity after every update: one
// asked for again with the same identity keeps running, one no longer asked for is stopped.
namespace subscription {
struct Connection {  // the chat connection for this token; identity: the token text
  std::string token;
  friend bool operator==(const Connection&, const Connection&) = default;
};
struct Keyboard {  // the shortcut keys; always on
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};
}  // namespace subscription

using Subscription = std::variant<subscription::Connection, subscription::Keyboard>;

// The connection while a token is held, then the keyboard, into `wanted` (emptied first): the
// runtime asks after every message, and a vector it keeps spares an allocation each time.
void subscriptions(const State& state, std::vector<Subscription>& wanted);

}  // namespace client::core
