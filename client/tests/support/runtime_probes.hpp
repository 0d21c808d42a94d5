#pragma once

#include <type_traits>

#include "runtime/program.hpp"

namespace client::runtime {

// Whether a program runs the subscription of `key` now.
struct ProgramProbe {
  template <class Message, class Action, class Key>
  static bool is_subscribed(const Program<Message, Action, Key>& program,
                            const std::type_identity_t<Key>& key) {
    return program.subscriptions_.is_running(key);
  }
};

}  // namespace client::runtime
