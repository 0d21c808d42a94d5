/*
 * Feeds server packets and connection events into State and checks what they change: channels,
 * members, stored messages, screen, sender and console lines. apply_conn_event takes the events of
 * the connection and hands a packet on to handle_server_packet. Both return a Task with the
 * actions left for the caller, empty when there are none, so the tests compare tasks instead of
 * watching images load or the program exit. History requests do not appear in a task; they go
 * straight into the packet queue and show up in sent().
 */
#include <algorithm>
#include <functional>

#include "support/state_fixture.hpp"

namespace client::core {
namespace {

using protocol::ClientPacket;
using testing::channel;
using testing::history_request;
using testing::new_message;
using testing::server_data;
namespace server = protocol::server;

class ServerEvents : public testing::StateTest {};

TEST_F(ServerEvents, FirstServerDataWithChannelsSelectsItsFirstChannel) {
  connect();
  capture();
  // The task is empty although a history request results, because that request has already gone
  // into the queue.
  EXPECT_TRUE(
      state.handle_server_packet(server_data({channel(10, "A"), channel(11, "B")})).empty());
  const auto console = captured();
  EXPECT_EQ(console.out, "Server name is srv\n");
  EXPECT_EQ(state.current_channel, 10);
  EXPECT_EQ(state.channels, (std::vector{channel(10, "A"), channel(11, "B")}));
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{history_request(10)}));
}

TEST_F(ServerEvents, ServerDataSequences) {
  connect();
  capture();
  state.handle_server_packet(server_data({}));  // names no channels: nothing chosen
  EXPECT_EQ(state.current_channel, 0);
  // A list selects its first channel when the state held no channels before it. That is so here
  // and again for 5 and 6, after an empty list. The list with 2 and 3 arrives while 1 and 2 are
  // held, so 1 stays current even though the new list lacks it.
  state.handle_server_packet(server_data({channel(1), channel(2)}));
  EXPECT_EQ(state.current_channel, 1);
  state.handle_server_packet(server_data({channel(2), channel(3)}));  // keeps the current one
  EXPECT_EQ(state.current_channel, 1);
  EXPECT_EQ(state.channels, (std::vector{channel(2), channel(3)}));
  state.handle_server_packet(server_data({}));  // empties the list...
  EXPECT_TRUE(state.channels.empty());
  EXPECT_EQ(state.current_channel, 1);
  state.handle_server_packet(server_data({channel(5), channel(6)}));  // ...so this one selects
  EXPECT_EQ(state.current_channel, 5);
  captured();
  // Two selections, two requests: a list that leaves the current channel alone asks for nothing.
  EXPECT_EQ(sent(), (std::vector<ClientPacket>{history_request(1), history_request(5)}));
}

TEST_F(ServerEvents, MembersAreReplacedAndWrittenFourLinesEach) {
  capture();
  state.handle_server_packet(
      server_data({}, {{.user_id = 1, .username = "ann"}, {.user_id = -2, .username = "b\"o\\b"}}));
  // An empty list replaces the two members instead of adding to them. It writes no member lines,
  // but the server name is printed again.
  state.handle_server_packet(server_data({}, {}));
  const auto console = captured();
  // The bracketed place is part of the expected text and has to match character for character. The
  // second name holds a quote and a backslash, and both come out with a backslash in front.
  EXPECT_EQ(console.err,
            "[client/src/state:117:21] member = Member {\n"
            "    user_id: 1,\n"
            "    username: \"ann\",\n"
            "}\n"
            "[client/src/state:117:21] member = Member {\n"
            "    user_id: -2,\n"
            "    username: \"b\\\"o\\\\b\",\n"
            "}\n");
  EXPECT_TRUE(state.members.empty());
  EXPECT_EQ(console.out, "Server name is srv\nServer name is srv\n");
}

// A hostile list: the member lines stop after a bound, one line says how many were left out, and
// the lines that are written keep their exact layout.
TEST_F(ServerEvents, MemberLinesOfOneListAreBounded) {
  // Puts shown_name in unchanged, so the caller passes the name as it should appear, already
  // shortened.
  const auto member_text = [](std::int64_t id, const std::string& shown_name) {
    return "[client/src/state:117:21] member = Member {\n    user_id: " + std::to_string(id) +
           ",\n    username: \"" + shown_name + "\",\n}\n";
  };
  // The tail counts the members left out: one beyond the bound gives 1, and 100'000 members give
  // 100'000 less the bound. A long name is cut within its own line: of name_bytes_shown + 10 bytes
  // the first name_bytes_shown are written and the other 10 are counted.
  const struct {
    const char* name;
    std::size_t members;
    std::string username;
    std::string shown;  // inside the quotes
    std::string tail;   // after the member lines
  } cases[] = {
      {"at the bound", member_lines_limit, "m", "m", ""},
      {"one beyond", member_lines_limit + 1, "m", "m", "[1 more members not written]\n"},
      {"many with empty names", 100'000, "", "",
       "[" + std::to_string(100'000 - member_lines_limit) + " more members not written]\n"},
      {"a long name", 1, std::string(name_bytes_shown + 10, 'n'),
       std::string(name_bytes_shown, 'n') + "\xE2\x80\xA6(10 more bytes)", ""},
  };
  for (const auto& c : cases) {
    capture();
    std::vector<protocol::Member> members(c.members, {.user_id = 7, .username = c.username});
    state.handle_server_packet(server_data({}, members));
    std::string expected;
    for (std::size_t i = 0; i < std::min(c.members, member_lines_limit); ++i)
      expected += member_text(7, c.shown);
    EXPECT_EQ(captured().err, expected + c.tail) << c.name;
    EXPECT_EQ(state.members.size(), c.members) << c.name;  // the state keeps them all
  }
}

TEST_F(ServerEvents, NewMessageIsStoredAnywhereAndFetchesUncachedImages) {
  // The message below is for channel 42, which is neither current nor in any list. It is still
  // stored under its own id.
  state.current_channel = 1;
  state.images.emplace("cached", testing::image_of("png"));
  const Task task = state.handle_server_packet(
      new_message({.channel_id = 42, .content = "<image:a> <image:cached> <image:a>"}));
  // The name "a" occurs twice and gives two actions, since repeats are not merged at this stage.
  // "cached" gives none because images already holds it.
  EXPECT_EQ(task, (Task{{action::FetchImage{"a"}, action::FetchImage{"a"}}}));
  const auto* stored = state.message_history.get(42);
  // Stops the test on null, as the lines below read through the pointer.
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->size(), 1u);
  EXPECT_EQ((*stored)[0].content, "<image:a> <image:cached> <image:a>");
  EXPECT_EQ((*stored)[0].user.name, "ann");
  EXPECT_TRUE(
      state.handle_server_packet(new_message({.channel_id = 42, .content = "plain"})).empty());
}

TEST_F(ServerEvents, LoginSuccessShowsTheChat) {
  state.handle_server_packet(server::LoginSuccess{{1, "me", false}});
  EXPECT_EQ(state.screen, Screen::Chat);
}

TEST_F(ServerEvents, ErrorsAreReportedAndChangeNothing) {
  capture();
  // AuthFail prints a fixed line and drops the text sent with it; the two other kinds print their
  // name and their text.
  state.handle_server_packet(server::Error{protocol::Error::AuthFail, "ignored"});
  state.handle_server_packet(server::Error{protocol::Error::ConnectionError, "db down"});
  state.handle_server_packet(server::Error{protocol::Error::Unauthorized, "not yours"});
  const auto console = captured();
  EXPECT_EQ(console.err,
            "Invalid token. Restart with a working one.\n"
            "Error: ConnectionError: db down\n"
            "Error: Unauthorized: not yours\n");
  EXPECT_EQ(state.screen, Screen::Login);
}

TEST_F(ServerEvents, SenderReadyReplacesAnEarlierSender) {
  auto [first, first_rx] = make_packet_queue();
  auto [second, second_rx] = make_packet_queue();
  state.apply_conn_event(conn_event::SenderReady{first});
  // The later event wins, so packets sent from here on go into the second queue.
  state.apply_conn_event(conn_event::SenderReady{second});
  ASSERT_TRUE(state.sender);
  EXPECT_TRUE(*state.sender == second);
}

TEST_F(ServerEvents, ClosedPrintsTheReasonAndAsksToExitWithItsStatus) {
  // A closed socket exits with 0 and an undefined error with 3, even when its text is empty. The
  // text is printed in quotes, with its own quotes and line breaks escaped.
  const struct {
    ExitType reason;
    const char* line;
    int status;
  } cases[] = {
      {exit_type::SocketClosed{}, "exiting with reason: SocketClosed\n", 0},
      {exit_type::UndefinedError{"Connection refused \"x\"\n"},
       "exiting with reason: UndefinedError(\"Connection refused \\\"x\\\"\\n\")\n", 3},
      {exit_type::UndefinedError{""}, "exiting with reason: UndefinedError(\"\")\n", 3},
  };
  for (const auto& c : cases) {
    capture();
    const Task task = state.apply_conn_event(conn_event::Closed{c.reason});
    EXPECT_EQ(captured().out, c.line);
    EXPECT_EQ(task, Task::of(action::Exit{c.status}));
  }
}

// Every text a hostile server gets onto the console has its control characters escaped: no
// escape sequence reaches the terminal (retitle, clear, clipboard, cursor moves), whichever
// field carries it.
TEST_F(ServerEvents, PeerTextsReachTheConsoleWithControlsEscaped) {
  const std::string attack =
      "x\x1b]0;t\x07\x1b[2J\xC2\x9B"
      "1A\r\n\x7f";
  const std::string escaped = R"(x\u{1b}]0;t\u{7}\u{1b}[2J\u{9b}1A\r\n\u{7f})";
  const struct {
    const char* field;
    std::function<void(State&)> deliver;
    std::string out, err;
  } cases[] = {
      {"server name",
       [&](State& s) {
         s.handle_server_packet(server::ServerData{.name = attack, .channels = {}, .members = {}});
       },
       "Server name is " + escaped + "\n", ""},
      {"error reason",
       [&](State& s) {
         s.handle_server_packet(server::Error{protocol::Error::ConnectionError, attack});
       },
       "", "Error: ConnectionError: " + escaped + "\n"},
      {"member name",
       [&](State& s) {
         s.handle_server_packet(server::ServerData{
             .name = "srv", .channels = {}, .members = {{.user_id = 1, .username = attack}}});
       },
       "Server name is srv\n",
       "[client/src/state:117:21] member = Member {\n    user_id: 1,\n    username: \"" + escaped +
           "\",\n}\n"},
      {"exit reason",
       [&](State& s) { s.apply_conn_event(conn_event::Closed{exit_type::UndefinedError{attack}}); },
       "exiting with reason: UndefinedError(\"" + escaped + "\")\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    capture();
    // One state serves all the cases in turn, so each is judged by what it prints between
    // capture() and captured().
    c.deliver(state);
    const auto console = captured();
    // Both streams are compared, so a text that turns up on the wrong one fails as well.
    EXPECT_EQ(console.out, c.out);
    EXPECT_EQ(console.err, c.err);
  }
}

TEST_F(ServerEvents, PacketEventGoesThroughHandleServerPacket) {
  const Task task = state.apply_conn_event(
      conn_event::Packet{new_message({.channel_id = 3, .content = "<image:u>"})});
  // The task made for the inner packet comes back unchanged, and the message is stored too, so
  // neither half gets lost on the way through the event.
  EXPECT_EQ(task, Task::of(action::FetchImage{"u"}));
  EXPECT_NE(state.message_history.get(3), nullptr);
}

}  // namespace
}  // namespace client::core
