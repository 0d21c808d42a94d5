#include "net/connection.hpp"

#include <exception>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "core/exact_texts.hpp"
#include "core/text.hpp"
#include "net/exchange.hpp"
#include "net/queue_wakeup.hpp"
#include "net/resolve.hpp"

namespace client::net {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

// g++ 12 may destroy a temporary twice when it sits in a co_await expression, so every
// argument of an awaited call here is a named object.

awaitable<void> send_closed(EventLink& link, core::ExitType reason) {
  core::ConnEvent event = core::conn_event::Closed{std::move(reason)};
  co_await link.send(std::move(event));
}

awaitable<void> send_failure(EventLink& link, std::string text) {
  core::ExitType reason = core::exit_type::UndefinedError{std::move(text)};
  co_await send_closed(link, std::move(reason));
}

awaitable<void> run_connection(const std::string& host, const std::string& token, EventLink& link,
                               core::Console& console, std::size_t max_line_bytes) {
  console.out(core::exact::connecting_prefix + core::escape_controls(host) +
              core::exact::connecting_suffix);
  const auto endpoints = co_await resolve(host);
  if (!endpoints) {
    auto text = endpoints.error();
    co_await send_failure(link, std::move(text));
    co_return;
  }
  tcp::socket socket(co_await asio::this_coro::executor);
  if (auto failure = co_await connect_any(socket, endpoints.value())) {
    co_await send_failure(link, std::move(*failure));
    co_return;
  }
  // The loop looks at the socket without waiting before it decides what to handle next.
  error_code mode_error;
  socket.non_blocking(true, mode_error);
  if (mode_error) {
    auto text = mode_error.message();
    co_await send_failure(link, std::move(text));
    co_return;
  }

  QueueWakeup wakeup(socket.get_executor());
  auto [sender, queue] = core::make_packet_queue();
  queue.set_waker(wakeup.waker());
  core::ConnEvent ready = core::conn_event::SenderReady{std::move(sender)};
  co_await link.send(std::move(ready));
  const protocol::ClientPacket authenticate = protocol::client::AuthToken{token};
  co_await send_packet(socket, authenticate, console);
  auto ended = co_await exchange(socket, queue, wakeup.channel(), link, console, max_line_bytes);
  if (!ended) co_return;  // every sender is gone: nothing to report
  co_await send_closed(link, std::move(*ended));
}

}  // namespace

awaitable<void> connection_task(std::string host, std::string token,
                                std::shared_ptr<EventLink> link, core::Console& console,
                                std::size_t max_line_bytes) {
  // Once the runtime cancels the task, its next co_await throws operation_aborted (the
  // coroutine default); the unwinding closes the socket and nothing more is reported.
  std::string failure;
  try {
    co_await run_connection(host, token, *link, console, max_line_bytes);
    co_return;
  } catch (const boost::system::system_error& error) {
    if (error.code() == asio::error::operation_aborted) co_return;
    failure = error.code().message();
  } catch (const std::exception& error) {
    failure = error.what();  // for example no memory left for an endless line
  }
  co_await send_failure(*link, std::move(failure));
}

}  // namespace client::net
