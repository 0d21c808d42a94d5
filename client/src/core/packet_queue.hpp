#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "protocol/packets.hpp"

namespace client::core {

// Why a packet could not be queued.
enum class TrySendError {
  Full,    // the queue holds as many packets as it has room for
  Closed,  // the receiving side (the connection task) is gone
};

namespace detail {
struct PacketQueueShared;
struct SenderHandle;
}  // namespace detail

// The sending end of the bounded packet queue between the interface and the connection task.
// Copies feed the same queue; when the last copy is dropped the queue is closed for the receiver.
// Sending never waits. Safe to use from any thread.
class PacketSender {
 public:
  // A sender of no queue, which reports every packet as Closed. Exists so that events holding a
  // sender can be default-constructed by channels.
  PacketSender() = default;

  // Nothing when queued, else why not.
  std::optional<TrySendError> try_send(protocol::ClientPacket packet) const;

  friend bool operator==(const PacketSender& a, const PacketSender& b) {
    return a.handle_ == b.handle_;
  }

 private:
  friend std::pair<PacketSender, class PacketReceiver> make_packet_queue(std::size_t);
  explicit PacketSender(std::shared_ptr<detail::SenderHandle> handle)
      : handle_(std::move(handle)) {}
  std::shared_ptr<detail::SenderHandle> handle_;
};

// The receiving end, owned by the connection task. Dropping it closes the queue for senders.
class PacketReceiver {
 public:
  PacketReceiver(PacketReceiver&&) noexcept = default;
  PacketReceiver& operator=(PacketReceiver&&) noexcept;
  ~PacketReceiver();

  // The oldest queued packet, if any.
  std::optional<protocol::ClientPacket> try_receive();

  // True once every sender is gone and nothing is left to receive.
  bool finished() const;

  // Called after every packet put in and when the last sender goes, on the sender's thread and
  // outside the queue's lock. The receiver uses it to wake its waiting task.
  void set_waker(std::function<void()> waker);

 private:
  friend std::pair<PacketSender, PacketReceiver> make_packet_queue(std::size_t);
  explicit PacketReceiver(std::shared_ptr<detail::PacketQueueShared> shared)
      : shared_(std::move(shared)) {}
  void close();
  std::shared_ptr<detail::PacketQueueShared> shared_;
};

inline constexpr std::size_t packet_queue_capacity = 100;

std::pair<PacketSender, PacketReceiver> make_packet_queue(
    std::size_t capacity = packet_queue_capacity);

}  // namespace client::core
