#pragma once

#include <chrono>
#include <cstddef>

namespace client::http {

// Redirects a download follows at most; the login follows none.
inline constexpr long max_redirects = 10;

// What one exchange may cost. A peer that breaks a bound ends the exchange as failed.
struct TransferLimits {
  std::chrono::milliseconds connect;  // name lookup, TCP and TLS handshakes
  std::chrono::milliseconds stall;    // no byte received or sent for this long
  std::chrono::milliseconds total;    // the whole exchange, so that a trickle ends too
  std::size_t max_body;               // bytes of the response body kept
};

}  // namespace client::http
