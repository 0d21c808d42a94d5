#include "subscriptions.hpp"

namespace client {

std::vector<Subscription> subscriptions(const State& state) {
  std::vector<Subscription> active;
  if (state.token) active.emplace_back(subscription::Connection{*state.token});
  active.emplace_back(subscription::Keyboard{});
  return active;
}

}  // namespace client
