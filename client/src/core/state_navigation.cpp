// Choosing channels and sending what the user typed.

#include <algorithm>
#include <string>

#include "core/console.hpp"
#include "core/exact_texts.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace client::core {
namespace {

// Position of the first channel with this id.
std::optional<std::size_t> position_of(const std::vector<protocol::Channel>& channels,
                                       std::int64_t id) {
  const auto it = std::find_if(channels.begin(), channels.end(),
                               [&](const protocol::Channel& c) { return c.id == id; });
  // A missing id is an ordinary result: the current channel need not be in the list.
  if (it == channels.end()) return std::nullopt;
  return static_cast<std::size_t>(it - channels.begin());
}

// Asks the server for a channel's history; every failure is one console error line.
void fetch_messages(const std::optional<PacketSender>& sender, std::int64_t channel_id,
                    Console& console) {
  if (!sender) {
    console.err(exact::history_without_sender);
    return;
  }
  // No `before` is given, so the request names no point to read back from.
  const auto error = sender->try_send(
      protocol::client::GetChannelMessages{.channel_id = channel_id, .before = std::nullopt});
  if (error)
    console.err(*error == TrySendError::Full ? exact::history_request_full
                                             : exact::history_request_closed);
}

}  // namespace

void State::switch_channel(std::int64_t channel_id) {
  // Set before the request, so the switch stands even when the history cannot be asked for.
  current_channel = channel_id;
  if (message_history.get(channel_id) != nullptr) return;  // loaded: nothing to ask for
  fetch_messages(sender, channel_id, *console);
}

void State::channel_next() {
  // A single channel would only lead back to itself, and might have its history asked for again.
  if (channels.size() < 2) return;
  const auto at = position_of(channels, current_channel);
  if (!at) return;
  // Wraps at the end: from position 2 of 3, (2 + 1) % 3 gives 0.
  switch_channel(channels[(*at + 1) % channels.size()].id);
}

void State::channel_previous() {
  if (channels.size() < 2) return;
  const auto at = position_of(channels, current_channel);
  if (!at) return;
  // The size is added before 1 is taken away because the position is unsigned and would wrap below
  // zero: from position 0 of 3, (0 + 3 - 1) % 3 gives 2.
  switch_channel(channels[(*at + channels.size() - 1) % channels.size()].id);
}

void State::send_current_message() {
  // Trimming only decides whether there is anything to send; the message goes out with its white
  // space as typed.
  if (trim_unicode_whitespace(current_message).empty()) return;
  if (!sender) {
    console->err(exact::no_sender_text);
    return;
  }
  // The content is a copy, so the input still holds the text if the queue refuses it.
  const auto error = sender->try_send(
      protocol::client::Message{.channel_id = current_channel, .content = current_message});
  if (error) {
    console->err(std::string(exact::send_failed_prefix) + (*error == TrySendError::Full
                                                               ? exact::queue_full_text
                                                               : exact::queue_closed_text));
    return;  // the typed text stays for another try
  }
  // Reached only once the queue has accepted the message.
  current_message.clear();
}

}  // namespace client::core
