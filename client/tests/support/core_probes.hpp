#pragma once

#include <cstddef>

#include "core/images.hpp"
#include "core/queued_console.hpp"

namespace client::core {

// The bytes of the bodies an image cache holds, as its own count has them.
struct ImageCacheProbe {
  static std::size_t bytes(const ImageCache& images) { return images.bytes_; }
};

// A queued console's accounting: bytes taken and not yet written (those being written
// included), and lines left out so far.
struct QueuedConsoleProbe {
  static std::size_t backlog(const QueuedConsole& console) { return console.backlog(); }
  static std::size_t left_out(const QueuedConsole& console) { return console.left_out(); }
};

}  // namespace client::core
