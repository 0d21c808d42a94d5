#include "connection_subscription.hpp"

#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "connection.hpp"

namespace client::app {

namespace asio = boost::asio;
using Ack = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

namespace {

struct Running {
  explicit Running(const asio::any_io_executor& executor)
      : strand(asio::make_strand(executor)),
        events(std::make_shared<EventChannel>(executor, event_channel_capacity)),
        ack(std::make_shared<Ack>(executor, 1)) {}

  asio::strand<asio::any_io_executor> strand;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<Ack> ack;  // "handled, send the next event"
  asio::cancellation_signal cancel;
};

// Takes one event at a time from the task and hands it on, waiting for each to be handled.
asio::awaitable<void> pump(std::shared_ptr<EventChannel> events, std::shared_ptr<Ack> ack,
                           DeliverEvent deliver) {
  for (;;) {
    auto [error, event] = co_await events->async_receive(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;  // the subscription was stopped, or the task ended and drained
    deliver(std::move(event), [ack] { ack->try_send(boost::system::error_code{}); });
    auto [closed] = co_await ack->async_receive(asio::as_tuple(asio::use_awaitable));
    if (closed) co_return;
  }
}

}  // namespace

std::function<void()> start_connection(const asio::any_io_executor& executor, std::string host,
                                       std::string token, Console& console, DeliverEvent deliver) {
  auto running = std::make_shared<Running>(executor);
  // The completion handler holds the shared state, so the cancellation signal outlives the
  // task that listens to it.
  asio::co_spawn(running->strand,
                 connection_task(std::move(host), std::move(token), running->events, console),
                 asio::bind_cancellation_slot(running->cancel.slot(),
                                              [running](const std::exception_ptr&) {}));
  asio::co_spawn(executor, pump(running->events, running->ack, std::move(deliver)), asio::detached);
  return [running] {
    running->events->close();
    running->ack->close();
    asio::post(running->strand,
               [running] { running->cancel.emit(asio::cancellation_type::terminal); });
  };
}

}  // namespace client::app
