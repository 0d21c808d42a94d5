#include "app/connection_subscription.hpp"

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

#include "net/connection.hpp"

namespace client::app {

namespace asio = boost::asio;
using Ack = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

namespace {

struct Running {
  explicit Running(const asio::any_io_executor& executor)
      : strand(asio::make_strand(executor)),
        events(std::make_shared<net::EventChannel>(executor, net::event_channel_capacity)) {}

  asio::strand<asio::any_io_executor> strand;
  std::shared_ptr<net::EventChannel> events;
  asio::cancellation_signal cancel;
};

// Waits for a group of events, takes the groups already waiting with it, and hands their
// events on as one batch; the next wait starts only once the batch was handled.
asio::awaitable<void> pump(std::shared_ptr<net::EventChannel> events, std::shared_ptr<Ack> ack,
                           DeliverEvents deliver) {
  for (;;) {
    auto [error, group] = co_await events->async_receive(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;  // the subscription was stopped, or the task ended and drained
    EventGroups batch;
    std::size_t count = group.size();
    batch.push_back(std::move(group));
    while (count < max_event_batch &&
           events->try_receive([&](boost::system::error_code, net::EventGroup more) {
             count += more.size();
             batch.push_back(std::move(more));
           })) {
    }
    // The handed-over "done" must not keep the channel alive: work still queued for the GUI
    // when the program goes would otherwise destroy it after the threads it belongs to.
    deliver(std::move(batch), [weak = std::weak_ptr<Ack>(ack)] {
      if (auto alive = weak.lock()) alive->try_send(boost::system::error_code{});
    });
    auto [closed] = co_await ack->async_receive(asio::as_tuple(asio::use_awaitable));
    if (closed) co_return;
  }
}

}  // namespace

std::function<void()> start_pump(const asio::any_io_executor& executor,
                                 std::shared_ptr<net::EventChannel> events, DeliverEvents deliver) {
  auto ack = std::make_shared<Ack>(executor, 1);  // "handled, send the next batch"
  asio::co_spawn(executor, pump(events, ack, std::move(deliver)), asio::detached);
  return [events, ack] {
    events->close();
    ack->close();
  };
}

std::function<void()> start_connection(const asio::any_io_executor& executor, std::string host,
                                       std::string token, core::Console& console,
                                       DeliverEvents deliver) {
  auto running = std::make_shared<Running>(executor);
  // The completion handler holds the shared state, so the cancellation signal outlives the
  // task that listens to it.
  asio::co_spawn(running->strand,
                 net::connection_task(std::move(host), std::move(token), running->events, console),
                 asio::bind_cancellation_slot(running->cancel.slot(),
                                              [running](const std::exception_ptr&) {}));
  auto stop_pump = start_pump(executor, running->events, std::move(deliver));
  return [running, stop_pump = std::move(stop_pump)] {
    stop_pump();
    asio::post(running->strand,
               [running] { running->cancel.emit(asio::cancellation_type::terminal); });
  };
}

}  // namespace client::app
