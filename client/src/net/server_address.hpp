#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/ip/tcp.hpp>

#include "base/result.hpp"

namespace client::net {

// A host name that still has to go through the system resolver.
struct HostLookup {
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const HostLookup&, const HostLookup&) = default;
};

// A literal address is used as it is; anything else is looked up.
using ServerAddress = std::variant<boost::asio::ip::tcp::endpoint, HostLookup>;

// Reads the server address "host:port": an IPv4 literal, an IPv6 literal in square brackets, or a
// host name, then a colon and a decimal port. The error is a text for the console.
base::Result<ServerAddress, std::string> parse_server_address(std::string_view text);

}  // namespace client::net
