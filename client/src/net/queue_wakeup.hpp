#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

namespace client::net {

using WakeChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Wakes the waiting task when the interface queues a packet or drops its last sender. The queue
// calls the waker on the interface's thread, possibly just as the task lets go of it, so the link
// is cut under a lock before the channel goes away. One slot is enough: a wake-up already
// waiting covers every later one, and the task looks at the queue itself after each.
class QueueWakeup {
 public:
  explicit QueueWakeup(const boost::asio::any_io_executor& executor)
      : channel_(executor, 1), link_(std::make_shared<Link>()) {
    link_->channel = &channel_;
  }
  QueueWakeup(const QueueWakeup&) = delete;
  QueueWakeup& operator=(const QueueWakeup&) = delete;
  ~QueueWakeup() {
    std::lock_guard lock(link_->mutex);
    link_->channel = nullptr;
  }

  std::function<void()> waker() const {
    return [link = link_] {
      std::lock_guard lock(link->mutex);
      if (link->channel) link->channel->try_send(boost::system::error_code{});
    };
  }

  WakeChannel& channel() { return channel_; }

 private:
  struct Link {
    std::mutex mutex;
    WakeChannel* channel = nullptr;
  };
  WakeChannel channel_;
  std::shared_ptr<Link> link_;
};

}  // namespace client::net
