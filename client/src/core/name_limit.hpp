#pragma once

#include <cstddef>

namespace client::core {

// The bytes of a peer's name (member, author, channel) that are shown, on the console and on
// screen alike: a hostile name of megabytes must not be printed, converted, shaped and measured
// whole.
inline constexpr std::size_t name_bytes_shown = 1024;

}  // namespace client::core
