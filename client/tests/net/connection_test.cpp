// The connection task against scripted servers.

#include <gtest/gtest.h>

#include <deque>
#include <iterator>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include "net/connection.hpp"
#include "net/exchange.hpp"
#include "protocol/json.hpp"
#include "support/loopback_server.hpp"
#include "support/recording_console.hpp"

namespace client::net {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using testing::LoopbackServer;
using namespace std::chrono_literals;

// Every wait in these tests gives up after this long, so a fault fails instead of hanging.
constexpr auto bound = 20s;

// The text returned has no line feed, so callers add one or leave it out on purpose. It is built
// with the same `to_json` that `describe` uses, which is why a test can expect exactly "Packet "
// followed by this line.
std::string server_line(const std::string& reason) {
  return protocol::to_json(protocol::ServerPacket(
      protocol::server::Error{.code = protocol::Error::AuthFail, .reason = reason}));
}

protocol::ClientPacket message(std::int64_t channel, std::string content) {
  return protocol::client::Message{.channel_id = channel, .content = std::move(content)};
}

// The bytes the task must put on the socket for one packet: the JSON and a line feed. Tests add
// these up and compare them with all that the server received, so a lost, repeated or reordered
// packet shows.
std::string wire(const protocol::ClientPacket& packet) {
  return protocol::to_json(packet) + "\n";
}

// Long texts shortened, so that a failure stays readable.
std::string shortened(std::string text) {
  // The full length goes into the shortened text, so two long texts that differ in size still
  // compare unequal. Texts of the same size that differ only after byte 200 come out the same.
  constexpr std::size_t keep = 200;
  if (text.size() <= keep) return text;
  return text.substr(0, keep) + "... (" + std::to_string(text.size()) + " bytes)";
}

// An event as the tests compare it.
std::string describe(const core::ConnEvent& event) {
  if (std::holds_alternative<core::conn_event::SenderReady>(event)) return "SenderReady";
  if (const auto* packet = std::get_if<core::conn_event::Packet>(&event))
    return shortened("Packet " + protocol::to_json(packet->packet));
  // `std::get` throws if the event holds something else, so a new kind of event needs its own
  // branch above this line.
  return shortened("Closed " + core::debug_text(std::get<core::conn_event::Closed>(event).reason));
}

const std::string closed_by_server = "Closed SocketClosed";

// `count` server lines written in one go, numbered after `prefix`, and the events they must
// become, the server's close last.
struct NumberedLines {
  std::string bytes;
  std::vector<std::string> expected;
};
NumberedLines numbered_lines(std::size_t count, const std::string& prefix) {
  NumberedLines lines;
  for (std::size_t i = 0; i < count; ++i) {
    const auto line = server_line(prefix + std::to_string(i));
    lines.bytes += line + "\n";
    lines.expected.push_back(shortened("Packet " + line));
  }
  lines.expected.push_back(closed_by_server);
  return lines;
}

// Counts line feeds, so text after the last one is not counted.
std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One task against one scripted server, all on one io_context run by the test thread.
struct Harness {
  // Only queues the task; nothing of it runs until the test runs `io`. The link and the line limit
  // are handed over here, so a test that wants others must set them before this call.
  void start(std::string host, std::string token = "secret") {
    // Binding the slot to the completion handler lets `cancel.emit` reach the coroutine. The
    // handler owns a share of the flag and sets it however the task finishes, since the exception
    // pointer is not looked at.
    asio::co_spawn(
        io, connection_task(std::move(host), std::move(token), link, console, max_line_bytes),
        asio::bind_cancellation_slot(cancel.slot(),
                                     [ended = ended](std::exception_ptr) { *ended = true; }));
  }

  // Starts the task against the server, which accepts and reads, and takes SenderReady.
  std::optional<core::PacketSender> connect() {
    // Accepting and reading are set up before the task starts, so the token finds a reader. The
    // result is empty if no event came within the bound or the first one was something else.
    // Callers keep the sender, because the task ends when the last one is gone.
    server.accept();
    server.start_reading();
    start(server.address());
    auto event = next_event();
    if (!event || !std::holds_alternative<core::conn_event::SenderReady>(*event))
      return std::nullopt;
    return std::get<core::conn_event::SenderReady>(*event).sender;
  }

  // Runs the io_context until `done` holds or the bound has passed.
  bool run_until(const std::function<bool()>& done) {
    // The condition is tested before any handler runs and again after each one, so the loop stops
    // at the first moment it holds. Handlers run on this thread, inside this call, which is why
    // conditions can read the harness without locks.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // An io_context that runs out of work counts as stopped, and `run_one_for` would then return
      // at once without running handlers added since.
      if (io.stopped()) io.restart();
      // The short slice brings the loop back to the deadline and the condition even when no
      // handler is ready, which also matters when the condition depends on another thread.
      io.run_one_for(10ms);
    }
    return true;
  }

  // Runs what is ready until nothing is.
  void settle() {
    // A handler may make further ones ready, so polling repeats until a pass runs none. The cap
    // keeps a chain that feeds itself from looping forever. Only handlers ready now are run;
    // nothing here waits for bytes still on their way.
    for (int i = 0; i < 10'000; ++i) {
      io.restart();
      if (io.poll() == 0) return;
    }
  }

  // Events come in groups; the tests look at them one by one. A group taken counts as applied.
  std::optional<core::ConnEvent> try_take_event() {
    // A new group is received only when the last one is used up, which keeps the events in order
    // across groups.
    if (taken.empty()) {
      // `try_receive` calls the handler before it returns, so capturing by reference is fine, and
      // it does not call it when the channel has nothing to give.
      link->channel.try_receive([&](boost::system::error_code ec, EventGroup group) {
        if (ec) return;
        // Gives the group's bytes back to the budget at once. Without this the task would stop
        // reading after enough lines, as the test of the held bytes shows.
        link->held.release(group.bytes);
        std::move(group.events.begin(), group.events.end(), std::back_inserter(taken));
      });
    }
    if (taken.empty()) return std::nullopt;
    core::ConnEvent event = std::move(taken.front());
    taken.pop_front();
    return event;
  }

  std::optional<core::ConnEvent> next_event() {
    std::optional<core::ConnEvent> event;
    // Taking an event removes it from the queue, so the condition has to store what it took;
    // asking again after the wait would get the next one.
    run_until([&] { return (event = try_take_event()).has_value(); });
    return event;
  }

  // Every event up to and including Closed, described.
  std::vector<std::string> events_until_closed() {
    std::vector<std::string> seen;
    // Each event gets a wait of its own. If none comes in time the loop ends without a Closed
    // entry, and the comparison in the test fails.
    while (auto event = next_event()) {
      seen.push_back(describe(*event));
      if (std::holds_alternative<core::conn_event::Closed>(*event)) break;
    }
    return seen;
  }

  bool wait_for_end() {
    return run_until([&] { return *ended; });
  }

  bool wait_for_server_lines(std::size_t count) {
    // At least, not exactly: one read on the server can bring several lines, so the count may jump
    // past the number asked for.
    return run_until([&] { return server.lines_received() >= count; });
  }

  // Writes, and lets the task take the bytes before anything else is written.
  void server_writes(std::string bytes) {
    // Two waits are needed: the first until the server's bytes are handed to the socket, the
    // second to let the task read them. Without the second, the next write could join this one in
    // a single read and a test of split lines would no longer split them.
    server.write(std::move(bytes));
    run_until([&] { return server.writes_done(); });
    settle();
  }

  // First of the members, so it is built before the server and the link that use it and destroyed
  // after them.
  asio::io_context io;
  testing::RecordingConsole console;
  std::size_t max_line_bytes = default_max_line_bytes;
  LoopbackServer server{io};
  // Stands before `link`, whose initializer uses it. A test that wants other limits changes them
  // and then builds a new link before starting the task.
  HandoffLimits limits;
  std::shared_ptr<EventLink> link = std::make_shared<EventLink>(io.get_executor(), limits);
  std::deque<core::ConnEvent> taken;  // of a group received, not yet looked at
  asio::cancellation_signal cancel;
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

// The decode step of every line the task reads, on its own.
TEST(HandlePacket, APacketJoinsTheGroupAnythingElseIsReportedOrEndsTheStream) {
  // Three outcomes, told apart by the group, the console and the result. `{"x":1}` is valid JSON
  // but no packet, so it adds no event and no bytes, prints one line and lets the stream go on.
  // The byte 0xff can't occur in UTF-8, so that line prints nothing and gives a reason to end.
  const struct {
    const char* label;
    std::string line;
    std::size_t events;                // added to the group
    std::string err;                   // printed
    std::optional<std::string> ended;  // the reason the stream ends
  } cases[] = {
      {"packet", server_line("r"), 1, "", std::nullopt},
      {"not a packet", R"({"x":1})", 0, "Bad JSON: {\"x\":1}\n", std::nullopt},
      {"not UTF-8", "{\"\xff\"}", 0, "", "UndefinedError(\"stream did not contain valid UTF-8\")"},
  };
  for (const auto& c : cases) {
    testing::RecordingConsole console;
    protocol::JsonReader reader;
    EventGroup group;
    const auto ended = handle_packet(c.line, group, reader, console);
    EXPECT_EQ(group.events.size(), c.events) << c.label;
    // The group is charged the length of the line only when the line became an event; a rejected
    // line costs nothing.
    EXPECT_EQ(group.bytes, c.events == 0 ? 0 : c.line.size()) << c.label;
    EXPECT_EQ(console.err_text(), c.err) << c.label;
    EXPECT_EQ(ended ? std::optional(core::debug_text(*ended)) : std::nullopt, c.ended) << c.label;
  }
}

TEST(Connection, AnnouncesItselfSendsTheTokenFirstAndReportsTheServersClose) {
  Harness h;
  h.server.accept();
  h.server.start_reading();
  h.start(h.server.address(), "tok\"en");
  // No event has been taken yet, so this also shows that the token goes out without waiting for
  // anyone to receive SenderReady.
  ASSERT_TRUE(h.wait_for_server_lines(1));
  // The quote inside the token must arrive escaped, or it would end the JSON string early.
  EXPECT_EQ(h.server.received(), "{\"auth_token\":\"tok\\\"en\"}\n");
  auto ready = h.next_event();
  ASSERT_TRUE(ready);
  EXPECT_EQ(describe(*ready), "SenderReady");
  // Held: once every sender is gone the task may end silently instead.
  const auto sender = std::get<core::conn_event::SenderReady>(*ready).sender;
  // Only the server's sending side ends. Its receiving side stays open, so the test can see
  // further down that the client closed the socket.
  h.server.shutdown_send();

  EXPECT_EQ(h.events_until_closed(), std::vector<std::string>{closed_by_server});
  EXPECT_TRUE(h.wait_for_end());
  EXPECT_TRUE(h.run_until([&] { return h.server.client_closed(); }));  // the socket is closed
  // Closed was the last event; nothing may follow it.
  EXPECT_FALSE(h.try_take_event());
  EXPECT_EQ(h.console.out_text(), "Establishing connection to " + h.server.address() + "...\n");
}

struct ReadCase {
  std::string name;
  std::vector<std::string> server_writes;  // each taken by the task before the next; then the end
  std::vector<std::string> events;         // after core::SenderReady
  std::string errors;                      // on standard error
  // Last and with a default, so a case names it only when the limit is what it tests.
  std::size_t max_line_bytes = default_max_line_bytes;
};

TEST(Connection, ReadsLinesAsTheServerSendsThem) {
  const auto one = server_line("one"), two = server_line("two");
  const auto accented = server_line("caf\u00e9");
  // The accented letter is the bytes C3 A9 in UTF-8. Splitting at A9 leaves C3 at the end of one
  // write and A9 at the start of the next, so checking the bytes for UTF-8 before the line is
  // complete would wrongly fail.
  const auto inside_character = accented.find('\xa9');
  const auto long_line = server_line(std::string(1'000'000, 'x'));
  // In the case over the limit the line arrives as 3000 and 2000 bytes and its line feed comes
  // third, so it must be reported once, as 5000 bytes. The line feed does not count: with the
  // limit set to `one.size()`, that line followed by its line feed is still read.
  const std::vector<ReadCase> cases = {
      {"undecodable and empty lines are reported and skipped",
       {"{}\n\n" + one + "\n"},
       {"Packet " + one, closed_by_server},
       "Bad JSON: {}\nBad JSON: \n"},
      {"carriage return before the line feed",
       {one + "\r\n" + two + "\n"},
       {"Packet " + one, "Packet " + two, closed_by_server},
       ""},
      {"a last line without a line feed",
       {one + "\n" + two},
       {"Packet " + one, "Packet " + two, closed_by_server},
       ""},
      {"lines split anywhere, even inside a character",
       {one.substr(0, 5), one.substr(5) + "\n" + accented.substr(0, inside_character),
        accented.substr(inside_character) + "\n"},
       {"Packet " + one, "Packet " + accented, closed_by_server},
       ""},
      {"bytes that are not UTF-8 end the connection",
       {one + "\n\xff\n" + two + "\n"},
       {"Packet " + one, "Closed UndefinedError(\"stream did not contain valid UTF-8\")"},
       ""},
      {"even inside the text of a packet: nothing after it is read",
       {one + "\n" + server_line("caf\xe9") + "\n" + two + "\n"},
       {"Packet " + one, "Closed UndefinedError(\"stream did not contain valid UTF-8\")"},
       ""},
      {"a last line without a line feed that is not UTF-8",
       {one + "\n" + server_line("caf\xe9")},
       {"Packet " + one, "Closed UndefinedError(\"stream did not contain valid UTF-8\")"},
       ""},
      {"controls in a rejected line are escaped, not printed",
       {"\x1b]0;owned\x07 \x1b[2J \xC2\x9B"
        "1A \\ \"\r\n" +
        one + "\n"},
       {"Packet " + one, closed_by_server},
       "Bad JSON: \\u{1b}]0;owned\\u{7} \\u{1b}[2J \\u{9b}1A \\ \"\n"},
      {"a line far longer than one read",
       {long_line.substr(0, 300'000), long_line.substr(300'000) + "\n"},
       {shortened("Packet " + long_line), closed_by_server},
       ""},
      {"a line over the limit is skipped, reported by its length, and the next one read",
       {one + "\n" + std::string(3000, 'x'), std::string(2000, 'x'), "\n" + two + "\n"},
       {"Packet " + one, "Packet " + two, closed_by_server},
       "Bad JSON: a line of 5000 bytes, longer than the limit of 1000 bytes, was skipped\n",
       1000},
      {"a line of exactly the limit is read",
       {one + "\n"},
       {"Packet " + one, closed_by_server},
       "",
       one.size()},
      {"an overlong last line without a line feed is reported before the end",
       {one + "\n" + std::string(4000, 'y')},
       {"Packet " + one, closed_by_server},
       "Bad JSON: a line of 4000 bytes, longer than the limit of 1000 bytes, was skipped\n",
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.max_line_bytes = c.max_line_bytes;
    const auto sender = h.connect();  // held: dropping it would end the task
    ASSERT_TRUE(sender);
    // The writes stay apart because `server_writes` lets the task read each before the next. The
    // shutdown comes only after them, so an unfinished last line is still in the task's buffer
    // when the end arrives.
    for (const auto& bytes : c.server_writes)
      h.server_writes(bytes);
    h.server.shutdown_send();
    const auto events = h.events_until_closed();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(h.console.err_text(), c.errors);
    EXPECT_TRUE(h.wait_for_end());
  }
}

// Lines that are there together go over the event channel as groups: at most
// group_events each, in order, nothing lost, the end last.
TEST(Connection, LinesThatArriveTogetherAreHandedOverInGroups) {
  Harness h;
  const auto sender = h.connect();  // kept: without a sender the task ends silently
  ASSERT_TRUE(sender);
  // More than three full groups and no exact multiple, so the task must fill groups up to the
  // limit and also hand over one that is not full.
  const std::size_t count = 3 * h.limits.group_events + 5;
  const auto [bytes, expected] = numbered_lines(count, "line ");
  h.server_writes(bytes);
  h.server.shutdown_send();
  std::vector<std::string> seen;
  std::size_t groups = 0;
  ASSERT_TRUE(h.run_until([&] {
    h.link->channel.try_receive([&](boost::system::error_code, EventGroup group) {
      ++groups;
      // This test reads the channel directly, to see the groups that `try_take_event` hides, so it
      // has to release the bytes itself.
      h.link->held.release(group.bytes);
      EXPECT_LE(group.events.size(), h.limits.group_events);
      for (const auto& event : group.events)
        seen.push_back(describe(event));
    });
    return !seen.empty() && seen.back() == closed_by_server;
  })) << seen.size()
      << " events, the last " << (seen.empty() ? "" : seen.back());
  EXPECT_EQ(seen, expected);
  // There are `count` + 1 events with the close. One group per event would give more than `count`
  // groups, so fewer proves that lines were gathered.
  EXPECT_LT(groups, count);  // lines read together went together
}

TEST(Connection, AQueuedPacketNeverCostsAPartLine) {
  // Each packet wakes the task while half a line waits in the socket or the buffer; the wait
  // that loses the race must not lose those bytes.
  Harness h;
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  std::string expected_wire = wire(protocol::client::AuthToken{"secret"});
  std::vector<std::string> expected_events, seen_events;
  for (int round = 0; round < 20; ++round) {
    const auto line = server_line("round " + std::to_string(round));
    // Any point inside the line would do; the half leaves bytes on both sides of the packet.
    const auto half = line.size() / 2;
    h.server_writes(line.substr(0, half));
    const auto packet = message(round, "while half a line waits");
    ASSERT_FALSE(sender->try_send(packet));
    expected_wire += wire(packet);
    // The token and one packet per round so far: in round 0 that is 2 lines. Waiting here makes
    // sure the packet was written while the first half was still pending.
    ASSERT_TRUE(h.wait_for_server_lines(static_cast<std::size_t>(round) + 2));
    h.server_writes(line.substr(half) + "\n");
    expected_events.push_back("Packet " + line);
    auto event = h.next_event();
    ASSERT_TRUE(event);
    seen_events.push_back(describe(*event));
  }
  EXPECT_EQ(seen_events, expected_events);
  EXPECT_EQ(h.server.received(), expected_wire);
}

TEST(Connection, WritesEachPacketAsOneCompactLine) {
  // A line feed in the content must be written as an escape; a raw one would cut the packet into
  // two lines for the server.
  const std::vector<std::pair<protocol::ClientPacket, std::string>> cases = {
      {message(7, "string"), "{\"message\":{\"channel_id\":7,\"content\":\"string\"}}\n"},
      {message(7, "two\nlines"), "{\"message\":{\"channel_id\":7,\"content\":\"two\\nlines\"}}\n"},
      {message(1, std::string(300, 'x')),
       "{\"message\":{\"channel_id\":1,\"content\":\"" + std::string(300, 'x') + "\"}}\n"},
  };
  Harness h;
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  std::string expected = wire(protocol::client::AuthToken{"secret"});
  for (const auto& [packet, line] : cases) {
    ASSERT_FALSE(sender->try_send(packet));
    expected += line;
  }
  ASSERT_TRUE(h.wait_for_server_lines(1 + cases.size()));
  EXPECT_EQ(h.server.received(), expected);
  // Pins the length of the first line: 47 bytes of JSON with no spaces and the line feed.
  EXPECT_EQ(cases[0].second.size(), 48u);
}

TEST(Connection, WhileAWriteIsStuckTheQueueTakesAHundredAndRefusesTheNextAtOnce) {
  Harness h;
  h.server.accept();
  // The server takes the token and the start of the big packet, then stops reading, so the
  // task is inside that write: the packet is larger than the socket buffers on the way
  // (a few megabytes each by default).
  const std::string token_line = wire(protocol::client::AuthToken{"secret"});
  // The server reads exactly this much and stops: the token line and 4096 bytes of the big packet.
  const std::size_t taken = token_line.size() + 4096;
  h.server.start_reading(taken);
  h.start(h.server.address());
  auto ready = h.next_event();
  ASSERT_TRUE(ready && std::holds_alternative<core::conn_event::SenderReady>(*ready));
  const auto sender = std::get<core::conn_event::SenderReady>(*ready).sender;

  const auto big = message(1, std::string(64 * 1024 * 1024, 'b'));
  ASSERT_FALSE(sender.try_send(big));
  // Bytes of the big packet have arrived, so the task has taken it off the queue. The queue is
  // therefore empty, and the hundred that follow are counted from zero.
  ASSERT_TRUE(h.run_until([&] { return h.server.received().size() == taken; }));
  for (int i = 0; i < 100; ++i)
    ASSERT_FALSE(sender.try_send(message(i, "queued"))) << i;
  EXPECT_EQ(sender.try_send(message(100, "one too many")), core::TrySendError::Full);

  // Once the server reads again everything arrives, in order.
  h.server.start_reading();
  // The token, the big packet and the hundred queued ones. The refused packet must not be among
  // them.
  ASSERT_TRUE(h.wait_for_server_lines(102))
      << h.server.received().size() << " bytes, closed " << h.server.client_closed();
  std::string expected = token_line + wire(big);
  for (int i = 0; i < 100; ++i)
    expected += wire(message(i, "queued"));
  // Compared outside the macro, so that a failure does not print more than 64 MiB.
  EXPECT_TRUE(h.server.received() == expected);
}

TEST(Connection, AServerFloodingLinesDoesNotHoldBackQueuedPackets) {
  Harness h;
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  std::string flood;
  for (int i = 0; i < 500; ++i)
    flood += server_line("flood") + "\n";
  h.server.start_flood(flood);  // endless: a loop that reads first would never write
  std::size_t packets = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(sender->try_send(message(i, "through the flood")));
    ASSERT_TRUE(h.run_until([&] {
      // Events must be drained while waiting. A full channel would hold up the task, and then the
      // test would measure that instead of the choice between reading and writing.
      while (auto event = h.try_take_event())
        ++packets;
      return h.server.lines_received() >= static_cast<std::size_t>(i) + 2;
    })) << i;
  }
  h.server.stop_flood();
  // The reading side went on too, so the packets did not get through by starving the server's
  // lines.
  EXPECT_GT(packets, 0u);
}

TEST(Connection, AFullQueueDoesNotHoldBackServerLines) {
  Harness h;
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  // Kept full all along: a loop that writes first would never read.
  const auto top_up = [&] {
    // Sends until the queue refuses, which is how the test knows it is full.
    while (!sender->try_send(message(1, "filler"))) {
    }
  };
  for (int i = 0; i < 20; ++i) {
    const auto line = server_line("line " + std::to_string(i));
    top_up();
    // Not `server_writes`: that one runs the task without refilling the queue, which could drain
    // it and give the read an easy turn.
    h.server.write(line + "\n");
    std::optional<core::ConnEvent> event;
    ASSERT_TRUE(h.run_until([&] {
      // Runs before each look at the events, so the queue is filled again after each handler that
      // may have taken a packet from it.
      top_up();
      return (event = h.try_take_event()).has_value();
    })) << i;
    EXPECT_EQ(describe(*event), "Packet " + line);
  }
}

// Events taken from the channel but not yet applied hold their lines' bytes: past the limit the
// task stops reading until they are applied, so huge lines never pile up between the two sides.
TEST(Connection, WaitsWhileTheBytesOnTheirWayWouldPassTheLimit) {
  Harness h;
  // Each line is over 900 bytes, so one fits under 1500 and two do not. Six of them, over 5400
  // bytes, can't all be on their way at once.
  h.limits.held_bytes = 1500;
  h.link = std::make_shared<EventLink>(h.io.get_executor(), h.limits);
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  constexpr std::size_t count = 6;
  const auto [lines, expected] = numbered_lines(count, std::string(900, 'x'));
  h.server_writes(lines);
  h.server.shutdown_send();

  std::vector<std::string> seen;
  // Bytes of groups taken from the channel but not yet given back, as if the receiver were still
  // working on them.
  std::size_t unapplied = 0;
  const auto take_all = [&] {
    h.settle();
    while (h.link->channel.try_receive([&](boost::system::error_code, EventGroup group) {
      unapplied += group.bytes;
      for (const auto& event : group.events)
        seen.push_back(describe(event));
    })) {
      h.settle();
    }
  };
  take_all();
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.size(), count) << "nothing held the task back";
  // The limit may be overrun a little, since a line is already read when it is counted. The margin
  // is two lines of average length.
  EXPECT_LE(h.link->held.held(), h.limits.held_bytes + 2 * lines.size() / count);
  ASSERT_TRUE(h.run_until([&] {
    // `exchange` zeroes the counter as it releases, so no byte is given back twice.
    h.link->held.release(std::exchange(unapplied, 0));
    take_all();
    return !seen.empty() && seen.back() == closed_by_server;
  })) << seen.size()
      << " events";
  EXPECT_EQ(seen, expected);
  // The last groups were taken after the last release. Giving them back must bring the count to
  // exactly zero, or bytes were counted on one side only.
  h.link->held.release(std::exchange(unapplied, 0));
  EXPECT_EQ(h.link->held.held(), 0u);
}

TEST(Connection, PacketsQueuedFromAnotherThreadAllGoOutInOrder) {
  // As in the program: the task on a strand of a pool of two threads, the packets queued from a
  // third. The server sends nothing, so only the queue's wake-ups move the task.
  Harness h;  // the server's side, run by this thread
  asio::io_context pool;
  // Keeps the pool's threads inside `run` at moments when the task leaves them nothing to do.
  auto work = asio::make_work_guard(pool);
  auto link = std::make_shared<EventLink>(pool.get_executor(), HandoffLimits{});
  h.server.accept();
  h.server.start_reading();
  // The strand keeps the task's steps from overlapping, though either pool thread may run them.
  asio::co_spawn(asio::make_strand(pool),
                 connection_task(h.server.address(), "secret", link, h.console), asio::detached);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&] { pool.run(); });

  std::optional<core::PacketSender> sender;
  const auto take_events = [&] {
    while (link->channel.try_receive([&](boost::system::error_code, EventGroup group) {
      link->held.release(group.bytes);
      for (auto& event : group.events) {
        if (auto* ready = std::get_if<core::conn_event::SenderReady>(&event))
          sender = ready->sender;
      }
    })) {
    }
  };
  constexpr int count = 3000;
  std::string expected = wire(protocol::client::AuthToken{"secret"});
  int queued = 0;
  const bool all_arrived = h.run_until([&] {
    take_events();
    // A refused packet ends the inner loop without raising `queued`, so the same number is tried
    // again after the next turn. `expected` grows only with packets the queue took, in the order
    // it took them.
    while (sender && queued < count && !sender->try_send(message(queued, "from afar"))) {
      expected += wire(message(queued, "from afar"));
      ++queued;
    }
    return h.server.lines_received() == static_cast<std::size_t>(count) + 1;
  });
  // The threads are stopped and joined before the assertions: a failed ASSERT leaves the function,
  // and destroying a thread that is still joinable terminates the program.
  sender.reset();  // the task ends
  work.reset();
  pool.stop();
  for (auto& thread : threads)
    thread.join();

  ASSERT_TRUE(all_arrived) << queued << " queued, " << h.server.lines_received() << " arrived";
  EXPECT_TRUE(h.server.received() == expected);
}

TEST(Connection, EndsSilentlyWhenEverySenderIsGone) {
  Harness h;
  {
    // The block ends the sender's life right after the packet is queued. What is already in the
    // queue must still be written before the task ends.
    const auto sender = h.connect();
    ASSERT_TRUE(sender);
    ASSERT_FALSE(sender->try_send(message(3, "last words")));
  }
  EXPECT_TRUE(h.wait_for_end());
  EXPECT_TRUE(h.run_until([&] { return h.server.client_closed(); }));
  EXPECT_EQ(h.server.received(),
            wire(protocol::client::AuthToken{"secret"}) + wire(message(3, "last words")));
  // Silently means no Closed event either; SenderReady was already taken by `connect`.
  EXPECT_FALSE(h.try_take_event());
}

TEST(Connection, GoesOnWhenNobodyReceivesEventsAnyMore) {
  Harness h;
  const auto sender = h.connect();
  ASSERT_TRUE(sender);
  // From here on the events have no taker. The two lines that follow must not stop the task from
  // writing the packet, nor from noticing the server's close and ending.
  h.link->close();
  h.server_writes(server_line("dropped") + "\n" + server_line("dropped too") + "\n");
  ASSERT_FALSE(sender->try_send(message(5, "still written")));
  ASSERT_TRUE(h.wait_for_server_lines(2));
  h.server.shutdown_send();
  EXPECT_TRUE(h.wait_for_end());
}

TEST(Connection, CancellationEndsTheTaskAndClosesTheSocketWhereverItWaits) {
  struct CancelCase {
    std::string name;
    // Moves a running task to the point where it waits when the cancellation comes. The first case
    // does nothing, as an idle task already waits for a line or a packet.
    std::function<void(Harness&, const core::PacketSender&)> bring_into_place;
  };
  const std::vector<CancelCase> cases = {
      {"waiting for a line or a packet", [](Harness&, const core::PacketSender&) {}},
      {"waiting for room in the event channel",
       [](Harness& h, const core::PacketSender&) {
         std::string lines;
         // Enough full groups to fill the channel twice over.
         for (std::size_t i = 0; i < 2 * h.limits.channel_groups * h.limits.group_events; ++i)
           lines += server_line("unread") + "\n";
         h.server_writes(lines);
       }},
      {"inside a write the server does not take",
       [](Harness& h, const core::PacketSender& sender) {
         ASSERT_FALSE(sender.try_send(message(1, std::string(64 * 1024 * 1024, 'b'))));
         h.settle();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.server.accept();
    const std::string token_line = wire(protocol::client::AuthToken{"secret"});
    // The server reads the token and no more, so in the last case the big write stays stuck.
    h.server.start_reading(token_line.size());
    h.start(h.server.address());
    auto ready = h.next_event();
    ASSERT_TRUE(ready && std::holds_alternative<core::conn_event::SenderReady>(*ready));
    const auto sender = std::get<core::conn_event::SenderReady>(*ready).sender;
    ASSERT_TRUE(h.run_until([&] { return h.server.received() == token_line; }));
    c.bring_into_place(h, sender);

    // Emitted on the thread that runs `io`, between handlers, so it can't race with the task.
    h.cancel.emit(asio::cancellation_type::terminal);
    EXPECT_TRUE(h.wait_for_end());
    h.server.start_reading();  // the close shows as the end of the stream
    EXPECT_TRUE(h.run_until([&] { return h.server.client_closed(); }));
    // Events from before the cancellation may still be in the channel. They are allowed; a Closed
    // is not, since the side that cancelled already knows.
    while (auto event = h.try_take_event())
      EXPECT_FALSE(std::holds_alternative<core::conn_event::Closed>(*event));
  }
}

TEST(Connection, FailsWithoutAttemptWhenTheAddressHasNoPort) {
  for (const std::string host : {"127.0.0.1", "localhost", "127.0.0.1:", "localhost:port"}) {
    SCOPED_TRACE(host);
    Harness h;
    h.start(host);
    const auto events = h.events_until_closed();
    ASSERT_EQ(events.size(), 1u);
    // `rfind` from position 0 asks whether the text starts so. The wording of the reason is left
    // open.
    EXPECT_EQ(events[0].rfind("Closed UndefinedError(", 0), 0u) << events[0];
    EXPECT_TRUE(h.wait_for_end());
    // The server listens but was never told to accept, so a connection made to it would still be
    // waiting here.
    EXPECT_FALSE(h.server.connection_pending());
  }
}

TEST(Connection, ReportsARefusedConnection) {
  Harness h;
  // Read while the server is still open, so the port is one that was just in use and has no
  // listener after the close.
  const auto address = h.server.address();
  h.server.close();  // nobody listens there any more
  h.start(address);
  // The message is taken from the error code because its wording depends on the platform.
  const auto refused = boost::asio::error::make_error_code(boost::asio::error::connection_refused);
  EXPECT_EQ(h.events_until_closed(),
            std::vector<std::string>{"Closed UndefinedError(\"" + refused.message() + "\")"});
  EXPECT_TRUE(h.wait_for_end());
}

TEST(Connection, LooksUpNamesAndTriesEachAddress) {
  // "localhost" may name ::1 before 127.0.0.1; the server listens on the latter only.
  Harness h;
  h.server.accept();
  h.server.start_reading();
  h.start("localhost:" + std::to_string(h.server.port()));
  auto ready = h.next_event();
  ASSERT_TRUE(ready);
  EXPECT_EQ(describe(*ready), "SenderReady");
  EXPECT_TRUE(h.wait_for_server_lines(1));
}

TEST(Connection, TakesABracketedIpv6Literal) {
  asio::io_context probe;
  tcp::acceptor v6(probe);
  boost::system::error_code ec;
  v6.open(tcp::v6(), ec);
  // Port 0 lets the system choose a free one. Opening can succeed where binding to the loopback
  // address fails, so both are tried before the test is skipped.
  if (!ec) v6.bind({asio::ip::address_v6::loopback(), 0}, ec);
  if (ec) GTEST_SKIP() << "no IPv6 loopback here";

  Harness h;
  // Declared after the harness whose `io` it uses, so it is destroyed first. The harness's own
  // server plays no part here.
  LoopbackServer server(h.io, asio::ip::address_v6::loopback());
  server.accept();
  server.start_reading();
  h.start(server.address());
  EXPECT_TRUE(h.run_until([&] { return server.lines_received() == 1; }));
  EXPECT_EQ(server.received(), wire(protocol::client::AuthToken{"secret"}));
}

TEST(SendPacket, ReportsAFailedWriteAsAConsoleError) {
  Harness h;
  h.server.accept();
  tcp::socket socket(h.io);
  // A blocking connect works though `io` is not running: the system completes the connection for a
  // listening socket before it is accepted.
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), h.server.port()));
  ASSERT_TRUE(h.run_until([&] { return h.server.accepted(); }));
  socket.shutdown(tcp::socket::shutdown_send);  // writing after this fails at once

  bool done = false;
  const auto packet = message(7, "string");  // outlives the coroutine, which starts later
  asio::co_spawn(h.io, send_packet(socket, packet, h.console),
                 [&](std::exception_ptr) { done = true; });
  const bool finished = h.run_until([&] { return done; });
  const auto errors = h.console.err_text();
  ASSERT_TRUE(finished);
  // Only the start is compared, as the error's number and text differ between platforms.
  EXPECT_EQ(errors.rfind("Error in writer: ErrorCode { category: \"system\", value: ", 0), 0u)
      << errors;
  EXPECT_EQ(count_lines(errors), 1u);
}

}  // namespace
}  // namespace client::net
