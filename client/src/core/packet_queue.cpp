/*
 * Passes packets from the senders to one receiver through a bounded deque under one mutex. Both
 * ends share ownership of that state, so either may go first and leave a flag for the other. A
 * send and the end of the last sender each change the state under the lock, release it and then
 * call the waker.
 */
#include "core/packet_queue.hpp"

#include <deque>
#include <mutex>

namespace client::core {
namespace detail {

struct PacketQueueShared {
  explicit PacketQueueShared(std::size_t capacity) : capacity(capacity) {}

  // Calls the waker outside the lock, so it may take other locks or post work freely.
  void wake() {
    std::function<void()> waker_copy;
    {
      std::lock_guard lock(mutex);
      waker_copy = waker;
    }
    if (waker_copy) waker_copy();
  }

  std::mutex mutex;
  std::deque<protocol::ClientPacket> packets;
  std::size_t capacity;
  bool senders_gone = false;
  bool receiver_gone = false;
  std::function<void()> waker;
};

// One per queue, shared by every copy of the PacketSender: its end is the last sender's end.
struct SenderHandle {
  explicit SenderHandle(std::shared_ptr<PacketQueueShared> shared) : shared(std::move(shared)) {}
  SenderHandle(const SenderHandle&) = delete;
  SenderHandle& operator=(const SenderHandle&) = delete;
  // The inner scope frees the mutex before wake() locks it again, as std::mutex is not recursive.
  // The flag is set first, so a receiver woken here finds finished() true once the queue is empty.
  ~SenderHandle() {
    {
      std::lock_guard lock(shared->mutex);
      shared->senders_gone = true;
    }
    shared->wake();
  }
  std::shared_ptr<PacketQueueShared> shared;
};

}  // namespace detail

std::optional<TrySendError> PacketSender::try_send(protocol::ClientPacket packet) const {
  if (!handle_) return TrySendError::Closed;
  auto& shared = *handle_->shared;
  {
    std::lock_guard lock(shared.mutex);
    if (shared.receiver_gone) return TrySendError::Closed;
    // With a capacity of 100 the 100th packet is taken and the 101st gets Full.
    if (shared.packets.size() >= shared.capacity) return TrySendError::Full;
    shared.packets.push_back(std::move(packet));
  }
  shared.wake();
  return std::nullopt;
}

PacketReceiver& PacketReceiver::operator=(PacketReceiver&& other) noexcept {
  if (this != &other) {
    // Closes the queue held so far, so that its senders get Closed instead of filling a queue
    // nobody reads.
    close();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

PacketReceiver::~PacketReceiver() {
  close();
}

void PacketReceiver::close() {
  // Null once this receiver was moved from; the queue then belongs to the new one and must stay
  // open.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->receiver_gone = true;
  shared_->packets.clear();
  shared_->waker = nullptr;
}

std::optional<protocol::ClientPacket> PacketReceiver::try_receive() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->packets.empty()) return std::nullopt;
  auto packet = std::move(shared_->packets.front());
  shared_->packets.pop_front();
  return packet;
}

bool PacketReceiver::finished() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->senders_gone && shared_->packets.empty();
}

void PacketReceiver::set_waker(std::function<void()> waker) {
  std::lock_guard lock(shared_->mutex);
  shared_->waker = std::move(waker);
}

std::pair<PacketSender, PacketReceiver> make_packet_queue(std::size_t capacity) {
  auto shared = std::make_shared<detail::PacketQueueShared>(capacity);
  return {PacketSender(std::make_shared<detail::SenderHandle>(shared)), PacketReceiver(shared)};
}

}  // namespace client::core
