#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body{};

  std::optional<std::string> header(std::string_view lower_case_name) const;
};

struct HttpReply {
  int status = 200;
  std::string reason = "OK";  // what follows the status on the status line; may be empty
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  std::size_t after_requests = 0;  // held back until this many requests have arrived in all
  bool never = false;              // no answer at all; the connection stays open
  bool headers_only = false;       // the headers (with the body's length), then nothing more
  bool truncated = false;          // the headers, half the body, then the connection closes
  bool until_released = false;     // held back until release_held() is called
};

// A self-signed certificate for the given names ("DNS:localhost", "IP:127.0.0.1"), made when the
// test runs. Its PEM files serve the server and, the certificate alone, as a client's CA file;
// they are removed with it.
class TestCertificate {
 public:
  explicit TestCertificate(const std::string& subject_alt_names);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& certificate_file() const { return certificate_file_; }
  const std::string& key_file() const { return key_file_; }

 private:
  std::string certificate_file_;
  std::string key_file_;
};

// An HTTP/1.1 server on 127.0.0.1 and a port the system chooses, for the tests of the HTTP
// client; HTTPS with `certificate` when one is given. One request per connection; it answers
// what the handler says, which runs on the server's own thread. A connection that does not start
// like an HTTP request (a TLS hello to a plain server) is closed at once.
class HttpTestServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit HttpTestServer(Handler handler, const TestCertificate* certificate = nullptr);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port><target>", or https.
  std::string url(std::string_view target) const;

  std::vector<HttpRequest> requests() const;
  // Whether `count` requests have arrived in all, waiting up to `limit` for them.
  bool wait_for_requests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // Answers the replies held `until_released`, now and from then on.
  void release_held();

  // Closes every connection, so that clients waiting on one see its end. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens (it was free a moment ago).
std::uint16_t closed_port();

}  // namespace client::testing
