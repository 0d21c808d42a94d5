/*
 * Runs a small asynchronous HTTP/1.1 server on a loopback port, makes throwaway self-signed
 * certificates for its HTTPS mode, and finds a port with no listener. One thread runs the
 * io_context, and each connection passes through accept, an optional TLS handshake, head, body,
 * the handler's answer and, for most replies, the close. Replies with conditions wait in a list
 * that is looked through again at each new request and at release. The connections and held
 * replies belong to the server thread alone; the received requests are shared with the test under
 * a mutex. The test may touch the rest only after the thread is joined.
 */
#include "support/http_test_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace client::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

using BufferIterator = asio::buffers_iterator<asio::streambuf::const_buffers_type>;

// The end of the request head, or at once the first byte when it cannot start a request.
std::pair<BufferIterator, bool> head_end(BufferIterator begin, BufferIterator end) {
  // A match at the first byte gives a head of zero bytes, which parse_head refuses, so the
  // connection closes. Without this a TLS hello, whose first byte is 0x16, would be waited on for
  // a blank line that may never come.
  if (begin != end && (*begin < 'A' || *begin > 'Z')) return {begin, true};
  const std::string_view blank_line = "\r\n\r\n";
  const auto found = std::search(begin, end, blank_line.begin(), blank_line.end());
  // Giving back the start makes the next call search from there again, so a blank line split
  // between two reads is still found.
  if (found == end) return {begin, false};
  return {found + static_cast<std::ptrdiff_t>(blank_line.size()), true};
}

std::string lower(std::string text) {
  for (auto& c : text)
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

// Request line and headers; nothing when the head is not HTTP.
std::optional<HttpRequest> parse_head(std::string_view head) {
  HttpRequest request;
  const auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  const auto line = head.substr(0, line_end);
  const auto first_blank = line.find(' ');
  // When there is no first blank, npos + 1 wraps to 0 and this search finds nothing either, so one
  // test covers both. For "GET /a HTTP/1.1" the blanks are at 3 and 6, and the target is the 2
  // characters from 4.
  const auto second_blank = line.find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos)
    return std::nullopt;
  request.method = std::string(line.substr(0, first_blank));
  request.target = std::string(line.substr(first_blank + 1, second_blank - first_blank - 1));
  auto rest = head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const auto header = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    const auto colon = header.find(':');
    // The blank line that ends the head arrives here as an empty header and is passed over, as is
    // a line without a colon.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(lower(std::string(header.substr(0, colon))),
                                 trim(header.substr(colon + 1)));
  }
  return request;
}

std::string reply_text(const HttpReply& reply) {
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  for (const auto& [name, value] : reply.headers)
    text += name + ": " + value + "\r\n";
  // The length is that of the whole body even when less is sent, which is how a client is made to
  // notice a cut: a truncated body of 10 bytes announces 10 and sends 5.
  text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  text += "Connection: close\r\n\r\n";
  if (reply.truncated)
    text += reply.body.substr(0, reply.body.size() / 2);
  else if (!reply.headers_only)
    text += reply.body;
  return text;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view lower_case_name) const {
  // Repeated headers are kept in arrival order, and the first one wins.
  for (const auto& [name, value] : headers) {
    if (name == lower_case_name) return value;
  }
  return std::nullopt;
}

struct HttpTestServer::Impl {
  struct Connection {
    Connection(asio::io_context& io, asio::ssl::context& tls, bool secure)
        : stream(io, tls), secure(secure) {}
    asio::ssl::stream<tcp::socket> stream;  // its TLS layer unused on a plain server
    bool secure;
    asio::streambuf buffer;
    // Holds the reply while it is written: the asynchronous write refers to these bytes and does
    // not copy them.
    std::string out;

    tcp::socket& socket() { return stream.next_layer(); }
    // Runs `f` with what carries the HTTP bytes.
    template <class F>
    void with_stream(F&& f) {
      // The callable is compiled for both stream types, so it may use only what a TLS stream and a
      // plain socket have in common.
      if (secure)
        f(stream);
      else
        f(stream.next_layer());
    }
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  // Port 0 lets the system choose, and the acceptor is then asked for the real number. The
  // certificate's files are read here and the pointer is not kept.
  Impl(Handler h, const TestCertificate* certificate)
      : acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
        port(acceptor.local_endpoint().port()),
        secure(certificate != nullptr),
        handler(std::move(h)) {
    if (certificate) {
      tls.use_certificate_chain_file(certificate->certificate_file());
      tls.use_private_key_file(certificate->key_file(), asio::ssl::context::pem);
    }
    // The first accept is queued before the thread starts; with no work pending, io.run() would
    // return at once.
    accept();
    thread = std::thread([this] { io.run(); });
  }

  void accept() {
    auto connection = std::make_shared<Connection>(io, tls, secure);
    acceptor.async_accept(connection->socket(),
                          [this, connection](boost::system::error_code error) {
                            // A failed accept ends the loop, since the next accept is started only
                            // after a success.
                            if (error) return;
                            connections.push_back(connection);
                            if (secure)
                              handshake(connection);
                            else
                              read_head(connection);
                            accept();
                          });
  }

  void handshake(const ConnectionPtr& connection) {
    connection->stream.async_handshake(asio::ssl::stream_base::server,
                                       [this, connection](boost::system::error_code error) {
                                         // A client that refuses the certificate ends here, and no
                                         // request is recorded for it.
                                         if (error) return close(connection);
                                         read_head(connection);
                                       });
  }

  void read_head(const ConnectionPtr& connection) {
    connection->with_stream([&](auto& stream) { read_head(connection, stream); });
  }

  template <class Stream>
  void read_head(const ConnectionPtr& connection, Stream& stream) {
    // The handler's copy of the shared pointer keeps the connection alive, and with it the stream
    // held by reference.
    asio::async_read_until(
        stream, connection->buffer, head_end,
        [this, connection, &stream](boost::system::error_code error, std::size_t head_size) {
          if (error) return close(connection);
          const auto data = connection->buffer.data();
          const std::string head(
              asio::buffers_begin(data),
              asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(head_size));
          // The read may have gone past the head. Only the head is consumed, so body bytes that
          // came along stay in the buffer for read_body.
          connection->buffer.consume(head_size);
          auto request = parse_head(head);
          if (!request) return close(connection);
          const auto length_text = request->header("content-length").value_or("0");
          std::size_t length = 0;
          const auto [end, problem] =
              std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
          // The whole text must be a number that fits: "12x" stops before its end, "-1" does not
          // parse and a huge value overflows, and each closes the connection without recording a
          // request. A missing header counts as 0.
          if (problem != std::errc() || end != length_text.data() + length_text.size())
            return close(connection);
          read_body(connection, stream, std::move(*request), length);
        });
  }

  template <class Stream>
  void read_body(const ConnectionPtr& connection, Stream& stream, HttpRequest request,
                 std::size_t length) {
    const auto buffered = connection->buffer.size();
    // With a length of 10 and 4 bytes already buffered, 6 are still to be read. The comparison
    // keeps the unsigned subtraction from wrapping when more than the body has arrived.
    const auto missing = length > buffered ? length - buffered : 0;
    asio::async_read(stream, connection->buffer, asio::transfer_exactly(missing),
                     [this, connection, request = std::move(request), length](
                         boost::system::error_code error, std::size_t) mutable {
                       if (error) return close(connection);
                       const auto data = connection->buffer.data();
                       request.body.assign(
                           asio::buffers_begin(data),
                           asio::buffers_begin(data) + static_cast<std::ptrdiff_t>(length));
                       connection->buffer.consume(length);
                       answer(connection, std::move(request));
                     });
  }

  void answer(const ConnectionPtr& connection, HttpRequest request) {
    // Called without the mutex, so a handler may ask the server for its requests without a
    // deadlock. The current request is not among them yet.
    HttpReply reply = handler(request);
    std::size_t count = 0;
    {
      const std::lock_guard lock(mutex);
      received.push_back(std::move(request));
      count = received.size();
    }
    arrived.notify_all();
    // Even a reply that is ready goes through the list, so one loop decides for all. If the first
    // reply has after_requests 2, it stays at count 1, and the second request sends both, the
    // first one first. With `never`, the connection stays open until the server stops.
    if (!reply.never) held.emplace_back(connection, std::move(reply));
    // Everything held back whose moment has come, in arrival order.
    std::vector<std::pair<ConnectionPtr, HttpReply>> still_held;
    for (auto& [held_connection, held_reply] : held) {
      if (held_reply.after_requests <= count && (!held_reply.until_released || released))
        send(held_connection, held_reply);
      else
        still_held.emplace_back(std::move(held_connection), std::move(held_reply));
    }
    held = std::move(still_held);
  }

  void send(const ConnectionPtr& connection, const HttpReply& reply) {
    connection->out = reply_text(reply);
    // After headers alone the connection is left open, so the client waits for a body instead of
    // seeing the end.
    const bool close_after = !reply.headers_only;
    connection->with_stream([&](auto& stream) {
      asio::async_write(stream, asio::buffer(connection->out),
                        [this, connection, close_after](boost::system::error_code, std::size_t) {
                          if (close_after) close(connection);
                        });
    });
  }

  // Errors are ignored because the peer may have gone already. Callers pass a pointer of their
  // own, so the connection outlives its removal from the list.
  void close(const ConnectionPtr& connection) {
    boost::system::error_code ignored;
    connection->socket().shutdown(tcp::socket::shutdown_both, ignored);
    connection->socket().close(ignored);
    std::erase(connections, connection);
  }

  void release() {
    // Stays set, so later replies are not held for a release. One whose request count is not
    // reached yet remains in the list until answer() finds it due.
    released = true;
    std::vector<std::pair<ConnectionPtr, HttpReply>> still_held;
    for (auto& [held_connection, held_reply] : held) {
      if (held_reply.until_released && held_reply.after_requests <= received_count())
        send(held_connection, held_reply);
      else
        still_held.emplace_back(std::move(held_connection), std::move(held_reply));
    }
    held = std::move(still_held);
  }
  std::size_t received_count() const {
    const std::lock_guard lock(mutex);
    return received.size();
  }
  void stop() {
    // Makes a second call, such as the destructor's after an explicit stop, do nothing. The
    // handler must not call this, because a thread cannot join itself.
    if (!thread.joinable()) return;
    io.stop();
    thread.join();
    // The server's thread has ended: its state is ours now.
    boost::system::error_code ignored;
    acceptor.close(ignored);
    held.clear();
    for (const auto& connection : connections)
      connection->socket().close(ignored);
    connections.clear();
  }

  // Declared first and so destroyed last, after the acceptor and the sockets that depend on it.
  asio::io_context io;
  tcp::acceptor acceptor;
  std::uint16_t port;
  bool secure;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  Handler handler;
  // The server thread's own.
  std::vector<ConnectionPtr> connections;
  std::vector<std::pair<ConnectionPtr, HttpReply>> held;
  bool released = false;
  // Shared with the test.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<HttpRequest> received;
  std::thread thread;
};

HttpTestServer::HttpTestServer(Handler handler, const TestCertificate* certificate)
    : impl_(std::make_unique<Impl>(std::move(handler), certificate)) {}

HttpTestServer::~HttpTestServer() {
  impl_->stop();
}

std::uint16_t HttpTestServer::port() const {
  return impl_->port;
}

std::string HttpTestServer::url(std::string_view target) const {
  return (impl_->secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) +
         std::string(target);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

bool HttpTestServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // The count is tested before waiting and after each wake-up, so requests that arrived before the
  // call are counted too.
  return impl_->arrived.wait_for(lock, limit, [&] { return impl_->received.size() >= count; });
}

void HttpTestServer::release_held() {
  // The list and the flag have no lock, so the work is handed to the server thread. After a stop
  // it is queued but does not run.
  asio::post(impl_->io, [impl = impl_.get()] { impl->release(); });
}

void HttpTestServer::stop() {
  impl_->stop();
}

namespace {

// These deleters let the unique_ptrs below free C handles on every way out, exceptions included. A
// unique_ptr does not call its deleter for null.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool add_extension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  // The certificate is given as both issuer and subject, since it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

template <class Write>
void write_pem(const std::string& path, Write write) {
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
  if (!file || !write(file.get())) throw std::runtime_error("cannot write " + path);
}

}  // namespace

TestCertificate::TestCertificate(const std::string& subject_alt_names) {
  // Random numbers in the name keep test processes running side by side from overwriting each
  // other's files.
  const auto stem = std::filesystem::temp_directory_path() /
                    ("chat-test-" + std::to_string(std::random_device{}()) + "-" +
                     std::to_string(std::random_device{}()));
  certificate_file_ = stem.string() + "-cert.pem";
  key_file_ = stem.string() + "-key.pem";

  const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  const std::unique_ptr<X509, CertificateFree> certificate(X509_new());
  if (!key || !certificate) throw std::runtime_error("cannot make a key");
  // The field counts from zero, so 2 means X.509 version 3, the version that has extensions.
  X509_set_version(certificate.get(), 2);
  // The mask keeps 31 bits, so the serial number is not negative even where long has 32 bits.
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()),
                   static_cast<long>(std::random_device{}() & 0x7fffffff));
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  // Points into the certificate: the entry added below changes the certificate itself, and there
  // is nothing to free.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("chat test service"), -1, -1,
                             0);
  X509_set_issuer_name(certificate.get(), name);
  // CA:TRUE lets the same certificate act as the client's trust root. Signing comes last because
  // the signature covers all the fields set before it.
  if (!add_extension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !add_extension(certificate.get(), NID_subject_alt_name, subject_alt_names) ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("cannot make a certificate");

  write_pem(key_file_, [&](std::FILE* file) {
    // No cipher and no passphrase are given, so the key is written unencrypted and the server can
    // load it without a password.
    return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  write_pem(certificate_file_,
            [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()) == 1; });
}

TestCertificate::~TestCertificate() {
  // Taking an error code keeps the destructor from throwing, for instance when a file is already
  // gone.
  std::error_code ignored;
  std::filesystem::remove(certificate_file_, ignored);
  std::filesystem::remove(key_file_, ignored);
}

std::uint16_t closed_port() {
  asio::io_context io;
  // Binding to port 0 reserves a free port just long enough to read its number; the acceptor's
  // destructor gives it up on return.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace client::testing
