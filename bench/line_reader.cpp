// The yardstick of the end-to-end benchmark: connects to a chat server like the client (token
// first), then reads lines and parses each with simdjson's DOM parser, doing nothing else, until
// the server closes. Prints the line count and the seconds from the connection to the end.
// Usage: line_reader HOST PORT

#include <arpa/inet.h>
#include <netinet/in.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: line_reader HOST PORT\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (fd < 0 || inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const char token[] = "{\"auth_token\":\"bench\"}\n";
  if (write(fd, token, sizeof token - 1) < 0) return 1;

  simdjson::dom::parser parser;
  std::string pending;
  std::size_t lines = 0;
  std::size_t bad = 0;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(n));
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
  close(fd);
  return 0;
}
