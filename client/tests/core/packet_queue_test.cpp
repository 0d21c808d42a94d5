/*
 * Exercises a bounded packet queue through its sender and receiver halves. try_send() returns an
 * error or nothing, so a false result means the packet was taken. The tests cover order and
 * capacity, how the queue ends when either half goes away, the waker, and several threads sending
 * at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/packet_queue.hpp"

namespace client::core {
namespace {

protocol::ClientPacket message(int n) {
  return protocol::client::Message{.channel_id = n, .content = "m"};
}

TEST(PacketQueue, KeepsOrderAndRefusesTheOneBeyondCapacityAtOnce) {
  auto [sender, receiver] = make_packet_queue();
  // The default capacity is 100: packets 0 to 99 fit and the next one is refused.
  for (int i = 0; i < 100; ++i)
    ASSERT_FALSE(sender.try_send(message(i))) << i;
  EXPECT_EQ(sender.try_send(message(100)), TrySendError::Full);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(receiver.try_receive(), message(i));
  EXPECT_FALSE(receiver.try_receive());
  EXPECT_FALSE(sender.try_send(message(7)));  // room again
}

TEST(PacketQueue, CopiesFeedOneQueueAndTheLastDropFinishesIt) {
  auto [sender, receiver] = make_packet_queue(10);
  {
    PacketSender copy = sender;
    EXPECT_FALSE(copy.try_send(message(1)));
    EXPECT_TRUE(copy == sender);
  }
  EXPECT_FALSE(receiver.finished());
  sender = make_packet_queue(1).first;  // the last sender of the first queue goes away
  EXPECT_FALSE(receiver.finished());    // a packet is still waiting
  EXPECT_EQ(receiver.try_receive(), message(1));
  EXPECT_TRUE(receiver.finished());
}

TEST(PacketQueue, DroppedReceiverMakesSendsReportClosed) {
  auto [sender, receiver] = make_packet_queue(1);
  ASSERT_FALSE(sender.try_send(message(1)));
  { auto gone = std::move(receiver); }
  // The queue of one is also full here, so Closed has to win over Full.
  EXPECT_EQ(sender.try_send(message(2)), TrySendError::Closed);
}

TEST(PacketQueue, WakerRunsAfterEveryPushAndWhenSendersGo) {
  std::atomic<int> wakes = 0;
  auto [sender, receiver] = make_packet_queue(10);
  // wakes is declared before the queue, so it outlives the waker that refers to it.
  receiver.set_waker([&] { ++wakes; });
  ASSERT_FALSE(sender.try_send(message(1)));
  ASSERT_FALSE(sender.try_send(message(2)));
  EXPECT_EQ(wakes, 2);
  { [[maybe_unused]] auto drop = std::move(sender); }
  EXPECT_EQ(wakes, 3);
}

TEST(PacketQueue, ConcurrentSendersLoseNothing) {
  // Far more room than the 4,000 packets sent, so no send can fail with Full.
  auto [sender, receiver] = make_packet_queue(100'000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([s = sender] {
      for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(s.try_send(message(i)));
    });
  }
  // Joined before draining: an empty queue then means that nothing more will come.
  for (auto& t : threads)
    t.join();
  int received = 0;
  while (receiver.try_receive())
    ++received;
  EXPECT_EQ(received, 4000);
}

}  // namespace
}  // namespace client::core
