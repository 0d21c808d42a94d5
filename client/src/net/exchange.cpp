#include "net/exchange.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/exact_texts.hpp"
#include "core/text.hpp"
#include "net/error_text.hpp"
#include "net/line_buffer.hpp"

namespace client::net {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::tcp;
using boost::system::error_code;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t read_chunk = 8192;
constexpr std::size_t first_write_capacity = 128;

// g++ 12 may destroy a temporary twice when it sits in a co_await expression, so every
// argument of an awaited call here is a named object.

// The reading side: the bytes read so far and, once the stream has ended or failed, why. After
// the end the socket is never read again.
struct Input {
  explicit Input(std::size_t max_line_bytes) : buffer(max_line_bytes) {}

  LineBuffer buffer;
  std::optional<core::ExitType> end;

  void note(const error_code& ec) {
    if (!ec || ec == asio::error::would_block || ec == asio::error::try_again ||
        ec == asio::error::operation_aborted)
      return;
    if (ec == asio::error::eof)
      end = core::exit_type::SocketClosed{};
    else
      end = core::exit_type::UndefinedError{ec.message()};
  }
};

// What the reading side has for the loop: nothing yet, a line, a line too long to keep, or the
// end.
struct InputLine {
  std::string_view text;
};
using InputItem = std::variant<std::monostate, InputLine, OverlongLine, core::ExitType>;

InputItem next_input(Input& input) {
  auto line = input.buffer.next_line();
  if (!line && input.end && std::holds_alternative<core::exit_type::SocketClosed>(*input.end)) {
    // The stream ended after a line without a line feed: it still counts.
    line = input.buffer.take_rest();
  }
  if (line) {
    if (const auto* overlong = std::get_if<OverlongLine>(&*line)) return *overlong;
    // Its bytes are checked once the line is read (see handle_packet).
    return InputLine{std::get<std::string_view>(*line)};
  }
  if (input.end) return *input.end;
  return std::monostate{};
}

// The parser keeps the memory of the largest line it has read; after one this large it starts
// afresh, so that one huge line does not stay resident.
constexpr std::size_t parser_reset_bytes = std::size_t{1} << 20;

// Takes whatever the socket holds right now, without waiting (the socket is non-blocking).
void read_available(tcp::socket& socket, Input& input) {
  const auto room = input.buffer.prepare(read_chunk);
  error_code ec;
  const auto count = socket.read_some(asio::buffer(room.data(), room.size()), ec);
  input.buffer.commit(count);
  input.note(ec);
}

// What the packet queue has for the loop: nothing yet, a packet, or its close.
struct QueueClosed {};
using QueueItem = std::variant<std::monostate, protocol::ClientPacket, QueueClosed>;

QueueItem next_packet(core::PacketReceiver& queue) {
  if (auto packet = queue.try_receive()) return std::move(*packet);
  if (queue.finished()) return QueueClosed{};
  return std::monostate{};
}

// Waits until the socket delivers bytes or ends, or the queue rings. The losing wait is
// cancelled; whatever a read delivered is kept, even when it lost the race.
awaitable<void> wait_for_either(tcp::socket& socket, Input& input, WakeChannel& wake) {
  const auto room = input.buffer.prepare(read_chunk);
  auto read = socket.async_read_some(asio::buffer(room.data(), room.size()), asio::deferred);
  auto ring = wake.async_receive(asio::deferred);
  auto both = asio::experimental::make_parallel_group(std::move(read), std::move(ring));
  auto [order, read_error, count, wake_error] =
      co_await std::move(both).async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  input.buffer.commit(count);
  input.note(read_error);
}

// Appends the line decoded as a Packet event to `group`; false when it is not a packet.
bool decode_line(std::string_view line, protocol::JsonReader& reader, EventGroup& group) {
  auto packet = reader.read<protocol::ServerPacket>(line);
  if (!packet) return false;
  group.events.emplace_back(core::conn_event::Packet{std::move(packet).value()});
  group.bytes += line.size();
  return true;
}

void report_bad_json(std::string_view line, core::Console& console) {
  console.err(core::exact::bad_json_prefix + core::escape_controls(line));
}

// Decodes `first` and the lines after it that are there without waiting (in the buffer, or in one
// non-blocking read) into `group`, up to the limits' events and bytes of a group. Returns what
// comes next for the loop: nothing yet, the line that did not fit, an overlong line or the end.
InputItem read_group(InputLine first, tcp::socket& socket, Input& input,
                     protocol::JsonReader& reader, core::Console& console,
                     const HandoffLimits& limits, EventGroup& group) {
  // Room for a whole group, but never more than the usual one's, whatever the limits say.
  group.events.reserve(std::min(limits.group_events, HandoffLimits{}.group_events));
  for (InputLine line = first;;) {
    if (auto end = handle_packet(line.text, group, reader, console)) {
      input.end = *end;  // nothing after it is read: the stream ends here
      return std::move(*end);
    }
    if (line.text.size() >= parser_reset_bytes) reader = protocol::JsonReader();
    auto next = next_input(input);
    if (std::holds_alternative<std::monostate>(next) && !input.end) {
      read_available(socket, input);  // what the socket holds now, without waiting
      next = next_input(input);
    }
    const auto* more = std::get_if<InputLine>(&next);
    if (!more || group.events.size() >= limits.group_events || group.bytes >= limits.held_bytes)
      return next;
    line = *more;
  }
}

}  // namespace

awaitable<std::optional<core::ExitType>> exchange(tcp::socket& socket, core::PacketReceiver& queue,
                                                  WakeChannel& wake, EventLink& link,
                                                  core::Console& console,
                                                  std::size_t max_line_bytes) {
  protocol::JsonReader reader;
  Input input(max_line_bytes);
  InputItem pending_input;
  QueueItem pending_packet;
  std::minstd_rand generator(std::random_device{}());
  std::bernoulli_distribution coin;

  for (;;) {
    if (std::holds_alternative<std::monostate>(pending_input)) {
      pending_input = next_input(input);
      if (std::holds_alternative<std::monostate>(pending_input)) {
        read_available(socket, input);
        pending_input = next_input(input);
      }
    }
    if (std::holds_alternative<std::monostate>(pending_packet)) pending_packet = next_packet(queue);

    const bool has_input = !std::holds_alternative<std::monostate>(pending_input);
    const bool has_packet = !std::holds_alternative<std::monostate>(pending_packet);
    if (!has_input && !has_packet) {
      co_await wait_for_either(socket, input, wake);
      continue;
    }

    // When both sides are ready a coin decides, so a flood on one side never starves the other.
    if (has_input && (!has_packet || coin(generator))) {
      const auto item = std::exchange(pending_input, std::monostate{});
      if (const auto* line = std::get_if<InputLine>(&item)) {
        EventGroup group;
        pending_input = read_group(*line, socket, input, reader, console, link.limits, group);
        if (!group.events.empty()) co_await link.send(std::move(group));
        // Lets whatever else waits on this thread (the pump handing batches on) run between
        // groups: without a pause a steady stream would never suspend the task.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        continue;
      }
      if (const auto* overlong = std::get_if<OverlongLine>(&item)) {
        console.err(overlong_line_text(overlong->length, max_line_bytes));
        continue;
      }
      co_return std::get<core::ExitType>(item);
    }
    const auto item = std::exchange(pending_packet, std::monostate{});
    if (const auto* packet = std::get_if<protocol::ClientPacket>(&item)) {
      co_await send_packet(socket, *packet, console);
      continue;
    }
    co_return std::nullopt;  // every sender is gone
  }
}

std::optional<core::ExitType> handle_packet(std::string_view line, EventGroup& group,
                                            protocol::JsonReader& reader, core::Console& console) {
  if (decode_line(line, reader, group)) return std::nullopt;
  // The JSON reader checks the bytes of every text it accepts: only a rejected line is checked.
  if (!core::is_valid_utf8(line))
    return core::exit_type::UndefinedError{core::exact::invalid_utf8_text};
  report_bad_json(line, console);
  return std::nullopt;
}

awaitable<void> send_packet(tcp::socket& socket, const protocol::ClientPacket& packet,
                            core::Console& console) {
  std::string line;
  line.reserve(first_write_capacity);
  protocol::write_json(line, packet);
  line.push_back('\n');

  std::size_t written = 0;
  while (written < line.size()) {
    auto [ec, count] = co_await socket.async_write_some(
        asio::buffer(line.data() + written, line.size() - written), use_tuple);
    if (ec == asio::error::operation_aborted) co_return;  // the task is being cancelled
    if (!ec && count == 0) ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
    if (ec) {
      console.err(core::exact::writer_error_prefix + debug_text(ec));
      co_return;
    }
    written += count;
  }
}

}  // namespace client::net
