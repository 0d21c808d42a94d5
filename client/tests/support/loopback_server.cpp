#include "support/loopback_server.hpp"

#include <algorithm>
#include <array>
#include <deque>

#include <boost/asio/write.hpp>

namespace client::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

struct LoopbackServer::State {
  State(asio::io_context& io, const asio::ip::address& address)
      : acceptor(io, tcp::endpoint(address, 0)), socket(io) {}

  tcp::acceptor acceptor;
  tcp::socket socket;
  bool accepted = false;

  std::array<char, 65536> chunk{};
  std::string received;
  std::size_t lines_received = 0;
  bool reading = false;  // wanted, and started once accepted
  std::size_t read_limit = 0;
  bool client_closed = false;

  std::deque<std::string> outbox;
  bool writing = false;
  bool flooding = false;
  std::string flood_chunk;
};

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
  // Reads and writes asked for before the client arrives start once it has.
  state_->acceptor.async_accept(state_->socket, [state = state_](error_code ec) {
    state->accepted = !ec;
    if (!state->accepted) return;
    if (state->reading) read_more(state);
    if (!state->outbox.empty() || state->flooding) write_next(state);
  });
}

bool LoopbackServer::accepted() const {
  return state_->accepted;
}

bool LoopbackServer::connection_pending() {
  tcp::socket peer(state_->acceptor.get_executor());
  error_code ec;
  state_->acceptor.non_blocking(true);
  state_->acceptor.accept(peer, ec);
  state_->acceptor.non_blocking(false);
  return !ec;
}

void LoopbackServer::start_reading(std::size_t limit) {
  state_->read_limit = limit;
  state_->reading = true;
  if (state_->accepted) read_more(state_);
}

void LoopbackServer::read_more(const std::shared_ptr<State>& state) {
  const auto room = std::min(state->chunk.size(), state->read_limit - state->received.size());
  if (room == 0) return;
  state->socket.async_read_some(
      asio::buffer(state->chunk.data(), room), [state](error_code ec, std::size_t count) {
        const auto* data = state->chunk.data();
        state->received.append(data, count);
        state->lines_received += static_cast<std::size_t>(std::count(data, data + count, '\n'));
        if (ec) {
          state->client_closed = true;
          return;
        }
        read_more(state);
      });
}

const std::string& LoopbackServer::received() const {
  return state_->received;
}

std::size_t LoopbackServer::lines_received() const {
  return state_->lines_received;
}

bool LoopbackServer::client_closed() const {
  return state_->client_closed;
}

void LoopbackServer::write(std::string bytes) {
  state_->outbox.push_back(std::move(bytes));
  if (state_->accepted && !state_->writing) write_next(state_);
}

void LoopbackServer::write_next(const std::shared_ptr<State>& state) {
  if (state->outbox.empty() && state->flooding) state->outbox.push_back(state->flood_chunk);
  if (state->outbox.empty()) {
    state->writing = false;
    return;
  }
  state->writing = true;
  asio::async_write(state->socket, asio::buffer(state->outbox.front()),
                    [state](error_code ec, std::size_t) {
                      state->outbox.pop_front();
                      if (ec) {
                        state->outbox.clear();
                        state->flooding = false;
                        state->writing = false;
                        return;
                      }
                      write_next(state);
                    });
}

bool LoopbackServer::writes_done() const {
  return !state_->writing && state_->outbox.empty();
}

void LoopbackServer::start_flood(std::string chunk) {
  state_->flood_chunk = std::move(chunk);
  state_->flooding = true;
  if (state_->accepted && !state_->writing) write_next(state_);
}

void LoopbackServer::stop_flood() {
  state_->flooding = false;
}

void LoopbackServer::shutdown_send() {
  error_code ignored;
  state_->socket.shutdown(tcp::socket::shutdown_send, ignored);
}

void LoopbackServer::close() {
  error_code ignored;
  state_->socket.close(ignored);
  state_->acceptor.close(ignored);
}

}  // namespace client::testing
