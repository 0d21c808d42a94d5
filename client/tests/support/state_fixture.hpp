#pragma once

// A State wired to a packet queue and a console that the test can inspect.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "support/recording_console.hpp"
#include "support/sample_data.hpp"

namespace client::testing {

class StateTest : public ::testing::Test {
 protected:
  StateTest() { state.console = &recorder; }

  // Connects the State to a fresh queue with room for `capacity` packets.
  void connect(std::size_t capacity = core::packet_queue_capacity) {
    auto [sender, receiver] = core::make_packet_queue(capacity);
    state.sender = std::move(sender);
    receiver_.emplace(std::move(receiver));
  }

  void disconnect_receiver() { receiver_.reset(); }

  // Every packet queued so far, oldest first.
  std::vector<protocol::ClientPacket> sent() {
    std::vector<protocol::ClientPacket> packets;
    if (!receiver_) return packets;
    while (auto p = receiver_->try_receive())
      packets.push_back(std::move(*p));
    return packets;
  }

  // Forgets the console lines so far: captured() then returns the ones from here on.
  void capture() { recorder.clear(); }
  struct Lines {
    std::string out;
    std::string err;
  };
  Lines captured() {
    Lines lines{recorder.out_text(), recorder.err_text()};
    recorder.clear();
    return lines;
  }

  RecordingConsole recorder;
  core::State state;

 private:
  std::optional<core::PacketReceiver> receiver_;
};

}  // namespace client::testing
