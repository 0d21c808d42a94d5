/*
 * Checks how parse_server_address sorts text into a ready endpoint, a name to look up, or an
 * error. Each case is parsed, flattened to a string by `describe` and compared with the expected
 * one. Nothing is resolved or connected, so the outcomes don't depend on a network.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "net/connection.hpp"
#include "net/server_address.hpp"
#include "support/environment.hpp"

namespace client::net {
namespace {

using boost::asio::ip::tcp;

struct AddressCase {
  std::string text;
  std::string expected;  // "endpoint <address>:<port>", "lookup <host> <port>" or "error"
};

// The error's own text is left out, so its wording can change without breaking a case. An IPv6
// address prints without brackets: "[::1]:4000" becomes "endpoint ::1:4000".
std::string describe(const base::Result<ServerAddress, std::string>& result) {
  if (!result) return "error";
  if (const auto* endpoint = std::get_if<tcp::endpoint>(&result.value()))
    return "endpoint " + endpoint->address().to_string() + ":" + std::to_string(endpoint->port());
  const auto& lookup = std::get<HostLookup>(result.value());
  return "lookup " + lookup.host + " " + std::to_string(lookup.port);
}

TEST(ServerAddress, LiteralsAreUsedAsTheyAreAndNamesAreLookedUp) {
  const std::vector<AddressCase> cases = {
      {"127.0.0.1:4000", "endpoint 127.0.0.1:4000"},
      {"[::1]:4000", "endpoint ::1:4000"},
      {"[2001:db8::7]:65535", "endpoint 2001:db8::7:65535"},
      {"localhost:4000", "lookup localhost 4000"},
      {"chat.example.com:0", "lookup chat.example.com 0"},
      // Not four decimal parts: the resolver decides (Windows' own parser would take these).
      {"1.2.3:80", "lookup 1.2.3 80"},
      {"010.0.0.1:80", "lookup 010.0.0.1 80"},
      {"0x7f.0.0.1:80", "lookup 0x7f.0.0.1 80"},
      {"127.1:80", "lookup 127.1 80"},
      {"1.2.3.4.5:80", "lookup 1.2.3.4.5 80"},
      {"256.0.0.1:80", "lookup 256.0.0.1 80"},
      {"0.0.0.0:80", "endpoint 0.0.0.0:80"},
      // No port, or not a port.
      {"localhost", "error"},
      {"127.0.0.1", "error"},
      {"[::1]", "error"},
      {"", "error"},
      {"localhost:", "error"},
      {"localhost:http", "error"},
      {"localhost:65536", "error"},
      {"localhost:123456", "error"},
      {"localhost:-1", "error"},
      {"localhost:+80", "error"},
      {"localhost: 80", "error"},
      // No host, or a broken IPv6 literal.
      {":4000", "error"},
      {"[::1:4000", "error"},
      {"::1]:4000", "error"},
      {"[example.com]:4000", "error"},
  };
  // The cases share one assertion, so the input is printed to tell which failed; the rest still
  // run.
  for (const auto& c : cases)
    EXPECT_EQ(describe(parse_server_address(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace client::net
