/*
 * Plays the server side of a connection for tests, driven by asio completion handlers. Accepting
 * creates a Peer, and from then on a read chain and a write chain each start their next step from
 * the completion of the last. The handlers hold shared pointers to the State and the Peer, so a
 * completion that runs after the server object is gone still finds its buffers. Reads and writes
 * requested before a client arrives are kept in the State and begun on accept. Results show up
 * only as the io_context runs, so a test has to run it before it checks them.
 */
#include "support/loopback_server.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include <boost/asio/write.hpp>

namespace client::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// One accepted client.
struct LoopbackServer::Peer {
  explicit Peer(tcp::socket s) : socket(std::move(s)) {}

  tcp::socket socket;
  std::array<char, 65536> chunk{};
  std::string received;
  std::size_t lines_received = 0;
  bool client_closed = false;
  // The front element is the buffer of the write in progress, so it must stay in place until that
  // write completes.
  std::deque<std::string> outbox;
  bool writing = false;
};

struct LoopbackServer::State {
  State(asio::io_context& io, const asio::ip::address& address)
      : acceptor(io, tcp::endpoint(address, 0)) {}

  tcp::acceptor acceptor;
  // Peers are not removed, even after closing, so an index given to received(connection) keeps its
  // meaning.
  std::vector<std::shared_ptr<Peer>> peers;  // in the order they came
  bool accept_every = false;

  bool reading = false;  // wanted, and started for each client once accepted
  std::size_t read_limit = 0;

  std::deque<std::string> outbox;  // written before the first client came
  bool flooding = false;
  std::string flood_chunk;

  Peer* latest() const { return peers.empty() ? nullptr : peers.back().get(); }
};

namespace {
const std::string nothing_received;
}  // namespace

LoopbackServer::LoopbackServer(asio::io_context& io, const asio::ip::address& address)
    : state_(std::make_shared<State>(io, address)) {}

LoopbackServer::~LoopbackServer() {
  close();
}

std::uint16_t LoopbackServer::port() const {
  return state_->acceptor.local_endpoint().port();
}

std::string LoopbackServer::address() const {
  const auto endpoint = state_->acceptor.local_endpoint();
  const auto host = endpoint.address().to_string();
  const auto port = std::to_string(endpoint.port());
  return endpoint.address().is_v6() ? "[" + host + "]:" + port : host + ":" + port;
}

void LoopbackServer::accept() {
  accept_next(state_);
}

void LoopbackServer::accept_every() {
  state_->accept_every = true;
  accept_next(state_);
}

void LoopbackServer::accept_next(const std::shared_ptr<State>& state) {
  // Reads and writes asked for before the client arrives start once it has.
  state->acceptor.async_accept([state](error_code ec, tcp::socket socket) {
    // Closing the acceptor ends the pending accept with an error, which also ends the
    // accept_every() chain here.
    if (ec) return;
    auto peer = std::make_shared<Peer>(std::move(socket));
    // Bytes written before any client came go to the first one; write() fills the shared outbox
    // only while there are no peers, so later clients swap in an empty queue.
    peer->outbox.swap(state->outbox);
    state->peers.push_back(peer);
    if (state->reading) read_more(state, peer);
    if (!peer->outbox.empty() || state->flooding) write_next(state, peer);
    if (state->accept_every) accept_next(state);
  });
}

bool LoopbackServer::accepted() const {
  return !state_->peers.empty();
}

std::size_t LoopbackServer::connections() const {
  return state_->peers.size();
}

bool LoopbackServer::connection_pending() {
  // The probe really accepts: a waiting client is taken off the queue, never joins the peers, and
  // is disconnected when this local socket goes out of scope.
  tcp::socket peer(state_->acceptor.get_executor());
  error_code ec;
  // Without this, accept() would block the test when nobody is waiting instead of returning an
  // error.
  state_->acceptor.non_blocking(true);
  state_->acceptor.accept(peer, ec);
  state_->acceptor.non_blocking(false);
  return !ec;
}

void LoopbackServer::start_reading(std::size_t limit) {
  state_->read_limit = limit;
  state_->reading = true;
  for (const auto& peer : state_->peers)
    read_more(state_, peer);
}

void LoopbackServer::read_more(const std::shared_ptr<State>& state,
                               const std::shared_ptr<Peer>& peer) {
  // With a limit of 100000, a full first read takes 65536 bytes and leaves room for 34464. At zero
  // no further read starts, so a later close by the client goes unnoticed.
  const auto room = std::min(peer->chunk.size(), state->read_limit - peer->received.size());
  if (room == 0) return;
  peer->socket.async_read_some(
      asio::buffer(peer->chunk.data(), room), [state, peer](error_code ec, std::size_t count) {
        const auto* data = peer->chunk.data();
        // Stored before the error is looked at, so bytes that come with a count are kept whatever
        // the outcome.
        peer->received.append(data, count);
        peer->lines_received += static_cast<std::size_t>(std::count(data, data + count, '\n'));
        if (ec) {
          peer->client_closed = true;
          return;
        }
        read_more(state, peer);
      });
}

const std::string& LoopbackServer::received() const {
  const Peer* peer = state_->latest();
  return peer ? peer->received : nothing_received;
}

std::size_t LoopbackServer::lines_received() const {
  const Peer* peer = state_->latest();
  return peer ? peer->lines_received : 0;
}

bool LoopbackServer::client_closed() const {
  const Peer* peer = state_->latest();
  return peer && peer->client_closed;
}

const std::string& LoopbackServer::received(std::size_t connection) const {
  return state_->peers.at(connection)->received;
}

bool LoopbackServer::client_closed(std::size_t connection) const {
  return state_->peers.at(connection)->client_closed;
}

void LoopbackServer::write(std::string bytes) {
  if (state_->peers.empty()) {
    state_->outbox.push_back(std::move(bytes));
    return;
  }
  const auto& peer = state_->peers.back();
  peer->outbox.push_back(std::move(bytes));
  // A running chain picks the new bytes up itself; starting a second one would overlap two writes
  // on one socket.
  if (!peer->writing) write_next(state_, peer);
}

void LoopbackServer::write_next(const std::shared_ptr<State>& state,
                                const std::shared_ptr<Peer>& peer) {
  // The flood adds a chunk only once the queue is empty, so bytes from write() wait for at most
  // the chunk in progress.
  if (peer->outbox.empty() && state->flooding) peer->outbox.push_back(state->flood_chunk);
  if (peer->outbox.empty()) {
    peer->writing = false;
    return;
  }
  peer->writing = true;
  asio::async_write(peer->socket, asio::buffer(peer->outbox.front()),
                    [state, peer](error_code ec, std::size_t) {
                      peer->outbox.pop_front();
                      if (ec) {
                        // A failed write drops whatever is still queued and ends the flood, so
                        // writes_done() turns true instead of leaving a test waiting.
                        peer->outbox.clear();
                        state->flooding = false;
                        peer->writing = false;
                        return;
                      }
                      write_next(state, peer);
                    });
}

bool LoopbackServer::writes_done() const {
  const Peer* peer = state_->latest();
  return peer ? !peer->writing && peer->outbox.empty() : state_->outbox.empty();
}

void LoopbackServer::start_flood(std::string chunk) {
  state_->flood_chunk = std::move(chunk);
  state_->flooding = true;
  if (!state_->peers.empty() && !state_->peers.back()->writing)
    write_next(state_, state_->peers.back());
}

void LoopbackServer::stop_flood() {
  state_->flooding = false;
}

void LoopbackServer::shutdown_send() {
  error_code ignored;
  if (Peer* peer = state_->latest()) peer->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void LoopbackServer::close() {
  error_code ignored;
  for (const auto& peer : state_->peers)
    peer->socket.close(ignored);
  // After this, port() and address() throw, as a closed acceptor has no local endpoint.
  state_->acceptor.close(ignored);
}

}  // namespace client::testing
