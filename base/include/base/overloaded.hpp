#pragma once

namespace base {

// A visitor made of one lambda per alternative: std::visit(overloaded{...}, v). A variant
// alternative without a lambda that takes it does not compile, so a new alternative must be
// handled everywhere before the build passes. Write no catch-all `auto` lambda.
template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace base
