#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/chat_message.hpp"
#include "core/conn_event.hpp"
#include "core/console.hpp"
#include "core/create_channel_modal.hpp"
#include "core/images.hpp"
#include "core/login_form.hpp"
#include "core/message_history.hpp"
#include "core/name_limit.hpp"
#include "core/packet_queue.hpp"
#include "core/task.hpp"
#include "protocol/packets.hpp"

namespace client::core {

// The member lines of one server data stop after this many members, and one line says how many
// more there were: a list of millions would otherwise print hundreds of megabytes.
inline constexpr std::size_t member_lines_limit = 1000;

// Which screen the view shows (the dialog, when open, shows instead of any of them).
enum class Screen : std::uint8_t { Chat = 0, Waiting = 1, Login = 2 };

// The whole state of the running client. Only update changes it; the view reads it.
struct State {
  std::vector<protocol::Channel> channels;
  std::vector<protocol::Member> members;
  MessageHistory message_history;
  std::string current_message;
  ImageCache images;
  std::optional<CreateChannelModal> modal;
  AuthComponent auth;
  std::optional<PacketSender> sender;
  std::optional<std::string> token;
  std::int64_t current_channel = 0;
  Screen screen = Screen::Login;
  Console* console = &standard_console();  // where its console lines go; never null

  // Start-up: the State for `token` and the start-up task, which focuses the user-name field
  // when there is no token.
  static std::pair<State, Task> create(std::optional<std::string> token);

  // What the server says (connection events and packets).
  Task apply_conn_event(ConnEvent&& event);
  Task handle_server_packet(protocol::ServerPacket&& packet);

  // Shows the chat screen; when it was not shown, the task focuses the chat input, so that the
  // user can type at once.
  Task show_chat();

  // What the user does with channels and messages.
  void switch_channel(std::int64_t channel_id);
  void channel_next();
  void channel_previous();
  void send_current_message();
};

}  // namespace client::core
