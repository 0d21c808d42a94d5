#include "connection_runner.hpp"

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

namespace client::runtime {

namespace asio = boost::asio;
using Ack = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

struct ConnectionRunner::Running {
  explicit Running(const asio::any_io_executor& executor)
      : strand(asio::make_strand(executor)),
        events(std::make_shared<EventChannel>(executor, event_channel_capacity)),
        ack(std::make_shared<Ack>(executor, 1)) {}

  asio::strand<asio::any_io_executor> strand;
  std::shared_ptr<EventChannel> events;
  std::shared_ptr<Ack> ack;  // "handled, send the next event"
  asio::cancellation_signal cancel;
};

namespace {

// Takes one event at a time from the task and hands it on, waiting for each to be handled.
asio::awaitable<void> pump(std::shared_ptr<EventChannel> events, std::shared_ptr<Ack> ack,
                           ConnectionRunner::Deliver deliver, std::uint64_t generation) {
  for (;;) {
    auto [error, event] = co_await events->async_receive(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;  // the subscription was stopped, or the task ended and drained
    deliver(generation, std::move(event), [ack] { ack->try_send(boost::system::error_code{}); });
    auto [closed] = co_await ack->async_receive(asio::as_tuple(asio::use_awaitable));
    if (closed) co_return;
  }
}

}  // namespace

ConnectionRunner::ConnectionRunner(asio::any_io_executor executor, Deliver deliver)
    : executor_(std::move(executor)), deliver_(std::move(deliver)) {}

ConnectionRunner::~ConnectionRunner() {
  stop();
}

void ConnectionRunner::ensure(const std::optional<std::string>& token, const std::string& host) {
  if (token == token_) return;  // same identity: the running task stays
  stop();
  token_ = token;
  ++generation_;
  if (!token) return;

  auto running = std::make_shared<Running>(executor_);
  // The completion handler holds the shared state, so the cancellation signal outlives the
  // task that listens to it.
  asio::co_spawn(running->strand, connection_task(host, *token, running->events),
                 asio::bind_cancellation_slot(running->cancel.slot(),
                                              [running](const std::exception_ptr&) {}));
  asio::co_spawn(executor_, pump(running->events, running->ack, deliver_, generation_),
                 asio::detached);
  running_ = std::move(running);
}

void ConnectionRunner::stop() {
  if (!running_) return;
  // Dropping the subscription drops its work: no more events are taken or delivered, and the
  // task is cancelled, which closes its socket.
  ++generation_;
  running_->events->close();
  running_->ack->close();
  asio::post(running_->strand,
             [running = running_] { running->cancel.emit(asio::cancellation_type::terminal); });
  running_.reset();
}

}  // namespace client::runtime
