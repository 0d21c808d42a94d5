// The yardstick of the end-to-end benchmark: connects to a chat server like the client (token
// first), then reads lines and parses each with simdjson's DOM parser, doing nothing else, until
// the server closes. Prints the line count and the seconds from the connection to the end.
// Usage: line_reader HOST PORT

#include <simdjson.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: line_reader HOST PORT\n");
    return 2;
  }
  // Blocking Asio calls: the same sockets on every system, and nothing else in the way.
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  asio::connect(socket, asio::ip::tcp::resolver(io).resolve(argv[1], argv[2], error), error);
  if (error) {
    std::fprintf(stderr, "connect: %s\n", error.message().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string token = "{\"auth_token\":\"bench\"}\n";
  asio::write(socket, asio::buffer(token), error);
  if (error) return 1;

  simdjson::dom::parser parser;
  std::string pending;
  std::size_t lines = 0;
  std::size_t bad = 0;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(chunk), error);
    if (error) break;  // the end of the stream, or a failed read: both end the count
    pending.append(chunk, n);
    std::size_t begin = 0;
    for (std::size_t end; (end = pending.find('\n', begin)) != std::string::npos; begin = end + 1) {
      auto document = parser.parse(pending.data() + begin, end - begin, true);
      if (document.error()) ++bad;
      ++lines;
    }
    pending.erase(0, begin);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("lines %zu bad %zu seconds %.6f\n", lines, bad, seconds);
  return 0;
}
