#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client::http {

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

}  // namespace client::http
