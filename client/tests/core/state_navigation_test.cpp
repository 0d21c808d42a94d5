/*
 * Checks how State moves between channels and sends typed text, by calling its methods directly
 * and comparing the packets they put into the queue. The fixture supplies the state, connect()
 * gives it a sender, and sent() yields the packets that went out. Console output is compared
 * between capture() and captured(). Tests that need a failing send connect with room for one
 * packet, then fill the queue or disconnect its receiver.
 */
#include "support/state_fixture.hpp"

namespace client::core {
namespace {

using protocol::ClientPacket;
using testing::channel;
using testing::chat_message;
using testing::history_request;

class Navigation : public testing::StateTest {};

TEST_F(Navigation, SwitchRequestsHistoryOnlyForChannelsWithoutMessages) {
  connect();
  state.message_history.push(chat_message({.channel_id = 2}));
  state.switch_channel(1);
  EXPECT_EQ(state.current_channel, 1);
  state.switch_channel(2);  // loaded: a message arrived before it was ever opened
  EXPECT_EQ(state.current_channel, 2);
  state.switch_channel(1);  // its history came back empty: asked again
  state.switch_channel(1);  // already current, still empty: asked again
  // Four switches give three requests, all for channel 1. Having asked before does not make a
  // channel loaded; a stored message does, as for channel 2.
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{history_request(1), history_request(1),
                                               history_request(1)}));
}

TEST_F(Navigation, SwitchReportsMissingSenderAndFullOrClosedQueue) {
  capture();
  // No sender exists yet, which gives the first error line. After that 6 takes the only place in
  // the queue, 7 finds it full and 8 finds it closed, so the order of these steps fixes the order
  // of the lines.
  state.switch_channel(5);
  connect(1);
  state.switch_channel(6);
  state.switch_channel(7);  // the queue holds the request for 6
  disconnect_receiver();
  state.switch_channel(8);
  const auto console = captured();
  EXPECT_EQ(console.err,
            "ERROR [fetch_messages()]: THIS FUNCTION IS UNREACHABLE AND SHOULD NOT BE USED WHEN A "
            "SENDER IS NOT SET\n"
            "Full(..)\n"
            "Closed(..)\n");
  EXPECT_EQ(state.current_channel, 8);  // the switch happens whatever the request's fate
}

TEST_F(Navigation, NextAndPreviousWrapAroundFromTheFirstMatchingChannel) {
  // In the last row the first 4 is at index 0, so next is 7 and previous wraps to 8. Starting from
  // the second 4 would give them the other way round.
  const struct {
    const char* name;
    std::vector<protocol::Channel> channels;
    std::int64_t current;
    std::int64_t after_next;
    std::int64_t after_previous;
  } cases[] = {
      {"middle", {channel(1), channel(2), channel(3)}, 2, 3, 1},
      {"last wraps to first", {channel(1), channel(2), channel(3)}, 3, 1, 2},
      {"first wraps to last", {channel(1), channel(2), channel(3)}, 1, 2, 3},
      {"single channel", {channel(1)}, 1, 1, 1},
      {"no channels", {}, 0, 0, 0},
      {"current not listed", {channel(1), channel(2)}, 9, 9, 9},
      {"zero before any choice", {channel(1), channel(2)}, 0, 0, 0},
      {"duplicate ids use the first", {channel(4), channel(7), channel(4), channel(8)}, 4, 7, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool forward : {true, false}) {
      State s;
      s.channels = c.channels;
      s.current_channel = c.current;
      // A stored message in each channel keeps the steps from asking for history, which would
      // report an error because these states have no sender.
      for (const auto& ch : c.channels)
        s.message_history.push(chat_message({.channel_id = ch.id}));
      forward ? s.channel_next() : s.channel_previous();
      EXPECT_EQ(s.current_channel, forward ? c.after_next : c.after_previous);
    }
  }
}

TEST_F(Navigation, StepRequestsTheHistoryOfAnUnloadedChannel) {
  connect();
  state.channels = {channel(1), channel(2)};
  state.current_channel = 1;
  state.channel_next();
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{history_request(2)}));
}

class Sending : public testing::StateTest {};

TEST_F(Sending, SendsTheTextAsTypedToTheCurrentChannelAndEmptiesTheInput) {
  connect();
  state.current_channel = 3;
  // White space at both ends shows that sending does not trim the text.
  state.current_message = "  hello \n";
  state.send_current_message();
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{protocol::client::Message{3, "  hello \n"}}));
  EXPECT_EQ(state.current_message, "");
}

TEST_F(Sending, BeforeAnyChannelGoesToChannelZero) {
  connect();
  state.current_message = "x";
  state.send_current_message();
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{protocol::client::Message{0, "x"}}));
}

TEST_F(Sending, BlankTextSendsNothingAndStays) {
  connect();
  capture();
  // The last two strings are Unicode white space: a no-break space, then an ideographic space, a
  // plain space and a line separator.
  for (const char* blank : {"", " ", "\t\n\r ", "\xC2\xA0", "\xE3\x80\x80 \xE2\x80\xA8"}) {
    state.current_message = blank;
    state.send_current_message();
    EXPECT_EQ(state.current_message, blank);
  }
  const auto console = captured();
  EXPECT_EQ(console.err, "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(Sending, FailuresKeepTheTypedText) {
  capture();
  state.current_message = "keep me";
  state.send_current_message();  // no sender yet
  connect(1);
  // Takes the single place in the queue; a false result means the packet was accepted.
  ASSERT_FALSE(state.sender->try_send(history_request(1)));
  state.send_current_message();  // full
  disconnect_receiver();
  state.send_current_message();  // closed
  const auto console = captured();
  EXPECT_EQ(console.err,
            "Unable to send message, sender is not yet defined.\n"
            "Failed to send message: no available capacity\n"
            "Failed to send message: channel closed\n");
  EXPECT_EQ(state.current_message, "keep me");
}

}  // namespace
}  // namespace client::core
