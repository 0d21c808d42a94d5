// Choosing channels and sending what the user typed.

#include <algorithm>
#include <string>

#include "console.hpp"
#include "state.hpp"
#include "text.hpp"

namespace client {
namespace {

// Position of the first channel with this id.
std::optional<std::size_t> position_of(const std::vector<protocol::Channel>& channels,
                                       std::int64_t id) {
  const auto it = std::find_if(channels.begin(), channels.end(),
                               [&](const protocol::Channel& c) { return c.id == id; });
  if (it == channels.end()) return std::nullopt;
  return static_cast<std::size_t>(it - channels.begin());
}

// Asks the server for a channel's history; every failure is one console error line.
void fetch_messages(const std::optional<PacketSender>& sender, std::int64_t channel_id,
                    Console& console) {
  if (!sender) {
    console.err(
        "ERROR [fetch_messages()]: THIS FUNCTION IS UNREACHABLE AND SHOULD NOT BE USED WHEN A "
        "SENDER IS NOT SET");
    return;
  }
  const auto error = sender->try_send(
      protocol::client::GetChannelMessages{.channel_id = channel_id, .before = std::nullopt});
  if (error) console.err(*error == TrySendError::Full ? "Full(..)" : "Closed(..)");
}

}  // namespace

void State::switch_channel(std::int64_t channel_id) {
  current_channel = channel_id;
  if (message_history.get(channel_id) != nullptr) return;  // loaded: nothing to ask for
  fetch_messages(sender, channel_id, *console);
}

void State::channel_next() {
  if (channels.size() < 2) return;
  const auto at = position_of(channels, current_channel);
  if (!at) return;
  switch_channel(channels[(*at + 1) % channels.size()].id);
}

void State::channel_previous() {
  if (channels.size() < 2) return;
  const auto at = position_of(channels, current_channel);
  if (!at) return;
  switch_channel(channels[(*at + channels.size() - 1) % channels.size()].id);
}

void State::send_current_message() {
  if (trim_unicode_whitespace(current_message).empty()) return;
  if (!sender) {
    console->err("Unable to send message, sender is not yet defined.");
    return;
  }
  const auto error = sender->try_send(
      protocol::client::Message{.channel_id = current_channel, .content = current_message});
  if (error) {
    console->err(std::string("Failed to send message: ") +
                 (*error == TrySendError::Full ? "no available capacity" : "channel closed"));
    return;  // the typed text stays for another try
  }
  current_message.clear();
}

}  // namespace client
