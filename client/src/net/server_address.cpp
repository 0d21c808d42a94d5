#include "net/server_address.hpp"

#include <algorithm>
#include <optional>

namespace client::net {
namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Four decimal numbers of one to three digits, without leading zeros. Only this form is an IPv4
// literal: Windows' parser also takes "1.2.3" (as 1.2.0.3), octal and hexadecimal parts, which
// would connect somewhere other than the text says; such a text goes to the resolver instead.
bool is_dotted_quad(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    ++parts;
    if (dot == text.size()) return parts == 4;
    start = dot + 1;
  }
}

}  // namespace

base::Result<ServerAddress, std::string> parse_server_address(std::string_view text) {
  namespace ip = boost::asio::ip;
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::string("missing port in address");
  const auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::string("invalid port value");
  const std::string host(text.substr(0, colon));
  if (host.empty()) return std::string("missing host in address");

  boost::system::error_code ec;
  if (host.front() == '[' || host.back() == ']') {
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    const auto v6 =
        bracketed ? ip::make_address_v6(host.substr(1, host.size() - 2), ec) : ip::address_v6();
    if (!bracketed || ec) return std::string("invalid IPv6 address");
    return ServerAddress(ip::tcp::endpoint(v6, *port));
  }
  if (is_dotted_quad(host)) {
    if (const auto v4 = ip::make_address_v4(host, ec); !ec)
      return ServerAddress(ip::tcp::endpoint(v4, *port));
  }
  return ServerAddress(HostLookup{host, *port});
}

}  // namespace client::net
