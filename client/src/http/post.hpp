#pragma once

// A blocking POST of a JSON body, for the login.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "http/transfer_limits.hpp"
#include "http/web_url.hpp"

namespace client::http {

// A login answer is a token of a few kilobytes; a service that answers nothing is given up.
inline constexpr TransferLimits post_limits{.connect = std::chrono::seconds(15),
                                            .stall = std::chrono::seconds(30),
                                            .total = std::chrono::seconds(120),
                                            .max_body = std::size_t{64} << 10};

struct PostOptions {
  // Certificate authorities to trust, as libcurl's CA file (in place of its default file; a CA
  // directory built into libcurl stays in use); "" keeps the default.
  std::string ca_file;
  TransferLimits limits = post_limits;
  // When set and it turns true, the exchange is abandoned within about a second.
  std::shared_ptr<const std::atomic<bool>> cancelled{};
};

struct Response {
  int status = 0;
  std::string body;  // read only when the status is 2xx
};

// Why no response came: the transport's own description, never the request body.
struct TransferError {
  std::string message;
  bool body_too_large = false;  // the answer came, but longer than allowed
};

// POSTs `body` with "Content-Type: application/json" and waits, within `options.limits`, for the
// response. Redirects are not followed: a 3xx is the response, so the body never goes to an
// address its user did not name. The body of a response whose status is not 2xx is not read:
// the exchange stops after its headers. A 2xx body larger than `max_body` is a TransferError.
base::Result<Response, TransferError> post_json(const WebUrl& url, std::string_view body,
                                                const PostOptions& options = {});

}  // namespace client::http
