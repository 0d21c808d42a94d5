#include "net/server_address.hpp"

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
  if (const auto v4 = ip::make_address_v4(host, ec); !ec)
    return ServerAddress(ip::tcp::endpoint(v4, *port));
  return ServerAddress(HostLookup{host, *port});
}

}  // namespace client::net
