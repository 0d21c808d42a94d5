#pragma once

// The one wrapper around libcurl, shared by the login and the picture downloads. Every request
// speaks http or https only, for itself and for every redirect it follows (at most
// `max_redirects`), verifies the peer's certificate and host name, uses no signals, and logs
// nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result.hpp"

namespace client::http {

inline constexpr long max_redirects = 10;

// An absolute http or https address with a host.
struct WebUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // an IPv4 address in dotted form, an IPv6 one in brackets
  std::string text;    // the whole address as requests use it
};

// Reads `address` the way a web browser does: blanks and control characters around it are
// dropped, tabs and line breaks inside it too, and blanks become "%20". Nothing when what is
// left is not an absolute http or https address with a host.
std::optional<WebUrl> parse_web_url(std::string_view address);

// "localhost", 127.0.0.0/8 or ::1, in the form parse_web_url gives.
bool is_loopback_host(std::string_view host);

// The standard reason phrase of an HTTP status, or "" when it has none.
std::string_view reason_phrase(int status);

struct PostOptions {
  // Certificate authorities to trust, as libcurl's CA file (in place of its default file; a CA
  // directory built into libcurl stays in use); "" keeps the default.
  std::string ca_file;
};

struct Response {
  int status = 0;
  std::string body;  // read only when the status is 2xx
};

// Why no response came: the transport's own description, never the request body.
struct TransferError {
  std::string message;
};

// POSTs `body` with "Content-Type: application/json" and waits, without a time limit, for the
// response. The body of a response whose status is not 2xx is not read: the exchange stops after
// its headers.
protocol::Result<Response, TransferError> post_json(const WebUrl& url, std::string_view body,
                                                    const PostOptions& options = {});

// Runs any number of GET requests side by side on one thread of its own: a request that never
// ends holds up no other.
class Downloader {
 public:
  // Gets the whole body of a finished response, whatever its status, or nothing when the address
  // is no http(s) address (see parse_web_url) or the exchange failed anywhere (name lookup,
  // connection, TLS, a redirect elsewhere than http(s), reading). Must not throw.
  using Done = std::function<void(std::optional<std::string> body)>;

  Downloader();
  // Stops at once: requests under way are abandoned and their `done` never runs.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Starts a GET of `address` without waiting and without a time limit. `done` runs exactly once
  // (unless the downloader is destroyed first), on the downloader's own thread: it must hand the
  // result over to whoever needs it and return quickly, as every other download waits meanwhile.
  // It may call get again. Only when libcurl could not be set up at all does `done` run at once,
  // with nothing, on the caller's thread. Safe to call from any thread.
  void get(std::string address, Done done);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace client::http
