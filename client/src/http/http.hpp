#pragma once

// The one wrapper around libcurl, shared by the login and the picture downloads. Every request
// speaks http or https only, for itself and for every redirect it follows (at most
// `max_redirects`; the login follows none), verifies the peer's certificate and host name, uses
// no signals, logs nothing, and is bounded in time and in the bytes it keeps.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.hpp"

namespace client::http {

inline constexpr long max_redirects = 10;

// What one exchange may cost. A peer that breaks a bound ends the exchange as failed.
struct TransferLimits {
  std::chrono::milliseconds connect;  // name lookup, TCP and TLS handshakes
  std::chrono::milliseconds stall;    // no byte received or sent for this long
  std::chrono::milliseconds total;    // the whole exchange, so that a trickle ends too
  std::size_t max_body;               // bytes of the response body kept
};

// An absolute http or https address with a host.
struct WebUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // an IPv4 address in dotted form, an IPv6 one in brackets
  std::string text;    // the whole address as requests use it
};

// Reads `address` the way a web browser does: blanks and control characters around it are
// dropped, tabs and line breaks inside it too, and blanks become "%20". Nothing when what is
// left is not an absolute http or https address with a host, or when it holds a NUL byte (a C
// library would read it only up to there, and so fetch another address).
std::optional<WebUrl> parse_web_url(std::string_view address);

// "localhost", 127.0.0.0/8 or ::1, in the form parse_web_url gives.
bool is_loopback_host(std::string_view host);

// The standard reason phrase of an HTTP status, or "" when it has none.
std::string_view reason_phrase(int status);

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
protocol::Result<Response, TransferError> post_json(const WebUrl& url, std::string_view body,
                                                    const PostOptions& options = {});

// How many downloads run at once, and what each may cost. Requests beyond the bounds wait in
// a queue, in order, for a free slot; a hung server frees its slots through the time limits.
struct DownloadLimits {
  std::size_t in_flight = 16;  // transfers at once, in all
  std::size_t per_host = 6;    // transfers at once to one host (as the address names it)
  TransferLimits transfer{.connect = std::chrono::seconds(15),
                          .stall = std::chrono::seconds(30),
                          .total = std::chrono::minutes(5),
                          .max_body = std::size_t{32} << 20};
};

// Runs GET requests side by side, within `DownloadLimits`, on one thread of its own: a request
// that never ends holds up no other beyond its slot, and only until its time limits.
class Downloader {
 public:
  // Gets the whole body of a finished response, whatever its status, or nothing when the address
  // is no http(s) address (see parse_web_url) or the exchange failed anywhere (name lookup,
  // connection, TLS, a redirect elsewhere than http(s), reading, a time limit, a body beyond
  // `max_body`). Must not throw.
  using Done = std::function<void(std::optional<std::string> body)>;

  explicit Downloader(DownloadLimits limits = {});
  // Stops at once: requests under way or waiting are abandoned and their `done` never runs.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Queues a GET of `address` without waiting. `done` runs exactly once (unless the downloader
  // is destroyed first), on the downloader's own thread: it must hand the result over to whoever
  // needs it and return quickly, as every other download waits meanwhile. It may call get
  // again. Only when libcurl could not be set up at all does `done` run at once, with nothing,
  // on the caller's thread. Safe to call from any thread.
  void get(std::string address, Done done);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace client::http
