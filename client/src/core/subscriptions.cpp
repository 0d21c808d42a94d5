/*
 * Derives the wanted event sources from the state alone, so clearing the token is enough to have
 * the connection stopped.
 */
#include "core/subscriptions.hpp"

namespace client::core {

void subscriptions(const State& state, std::vector<Subscription>& wanted) {
  wanted.clear();
  if (state.token) wanted.emplace_back(subscription::Connection{*state.token});
  wanted.emplace_back(subscription::Keyboard{});
}

}  // namespace client::core
