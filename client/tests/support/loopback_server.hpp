#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace client::testing {

// A scripted chat server for the tests. It listens on a loopback port chosen by the system,
// accepts one connection (or every one that comes), then reads, writes and closes as the test
// says; reads, writes, the shutdown and received() concern the latest connection. Everything
// runs on the test's io_context (see LoopbackServerThread for a thread of its own); completions
// land in shared state, so nothing dangles when a test gives up early.
class LoopbackServer {
 public:
  explicit LoopbackServer(boost::asio::io_context& io, const boost::asio::ip::address& address =
                                                           boost::asio::ip::address_v4::loopback());
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  // The address as HOST spells it: "127.0.0.1:port" or "[::1]:port".
  std::string address() const;

  void accept();
  // Accepts every client that comes, each a connection of its own, for as long as it listens.
  void accept_every();
  bool accepted() const;
  std::size_t connections() const;
  // Whether a client is waiting to be accepted right now.
  bool connection_pending();

  // Reads until the client closes, or until `limit` bytes have arrived in all.
  void start_reading(std::size_t limit = static_cast<std::size_t>(-1));
  const std::string& received() const;
  std::size_t lines_received() const;  // line feeds in received()
  bool client_closed() const;          // end of input or a read error
  // The same for an earlier connection, by its place in the order they came.
  const std::string& received(std::size_t connection) const;
  bool client_closed(std::size_t connection) const;

  // Writes in order, one after the other.
  void write(std::string bytes);
  bool writes_done() const;
  // Writes `chunk` again and again until stop_flood().
  void start_flood(std::string chunk);
  void stop_flood();

  void shutdown_send();  // end of input for the client
  void close();

 private:
  struct State;
  struct Peer;
  static void accept_next(const std::shared_ptr<State>& state);
  static void read_more(const std::shared_ptr<State>& state, const std::shared_ptr<Peer>& peer);
  static void write_next(const std::shared_ptr<State>& state, const std::shared_ptr<Peer>& peer);
  std::shared_ptr<State> state_;
};

}  // namespace client::testing
