// What the chat server's events do to the State.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/overloaded.hpp"
#include "core/console.hpp"
#include "core/exact_texts.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "protocol/debug_text.hpp"

namespace client::core {
namespace {

// A member's name as its line shows it: quoted, and cut inside the quotes when long.
std::string quoted_name(std::string_view name) {
  // Cut before quoting, so the limit counts the name's own bytes and no escape is split.
  const std::string_view shown = utf8_prefix(name, name_bytes_shown);
  std::string quoted = protocol::debug_quoted(shown);
  // The mark goes in just before the last character, the closing quote. Its number is in bytes of
  // the raw name, not of the quoted form.
  if (shown.size() < name.size())
    quoted.insert(quoted.size() - 1, left_out_mark(name.size() - shown.size()));
  return quoted;
}

// One member as four console lines: a fixed prefix, then its fields one per line. Tools that
// read the console match on this exact layout.
std::string member_lines(const protocol::Member& member) {
  // The line breaks come from the fixed texts, so all four lines reach the console in one call and
  // no other line can come between them.
  return std::string(exact::member_prefix) + exact::member_user_id +
         std::to_string(member.user_id) + exact::member_username + quoted_name(member.username) +
         exact::member_suffix;
}

// The member lines of one list: the first `member_lines_limit` members, then one line for the
// rest.
void write_members(const std::vector<protocol::Member>& members, Console& console) {
  // With 1500 members, 1000 are written and the last line reports 500.
  const std::size_t written = std::min(members.size(), member_lines_limit);
  for (std::size_t i = 0; i < written; ++i)
    console.err(member_lines(members[i]));
  if (written < members.size()) {
    console.err(exact::members_left_out_prefix + std::to_string(members.size() - written) +
                exact::members_left_out_suffix);
  }
}

}  // namespace

Task State::apply_conn_event(ConnEvent&& event) {
  // The event is visited as an lvalue, so the handlers take references and move out just the parts
  // they keep.
  return std::visit(
      base::overloaded{
          [this](conn_event::SenderReady& e) {
            // Until this event has come, sending and history requests find no sender and report
            // that instead.
            sender = std::move(e.sender);
            return Task::none();
          },
          [this](conn_event::Packet& e) { return handle_server_packet(std::move(e.packet)); },
          [this](const conn_event::Closed& e) {
            console->out(exact::exiting_prefix + debug_text(e.reason));
            // The end of the connection ends the program: the reason is printed first, then its
            // exit status goes to the runtime as an action.
            return Task::of(action::Exit{exit_status(e.reason)});
          },
      },
      event);
}

Task State::handle_server_packet(protocol::ServerPacket&& packet) {
  namespace server = protocol::server;
  return std::visit(base::overloaded{
                        [this](server::ServerData& p) {
                          // The name is the server's text, so its control characters are escaped
                          // before it reaches the terminal.
                          console->out(exact::server_name_prefix + escape_controls(p.name));
                          // Must run before the lists are replaced: it needs the old list to tell
                          // that this is the first one with channels, and the new list before it
                          // is moved from. Later server data leaves the current channel as it is.
                          if (!p.channels.empty() && channels.empty())
                            switch_channel(p.channels.front().id);
                          // Both lists are replaced whole, not merged.
                          channels = std::move(p.channels);
                          members = std::move(p.members);
                          // Reads the member, since the packet's own list has just been moved
                          // away.
                          write_members(members, *console);
                          return Task::none();
                        },
                        [this](server::NewMessage& p) {
                          // The content is looked through for images before it is moved into the
                          // history; the other order would search a moved-from string.
                          Task fetches = fetch_missing_images(p.content, images);
                          message_history.push(ChatMessage{.id = p.id,
                                                           .user = std::move(p.user),
                                                           .channel_id = p.channel_id,
                                                           .timestamp = p.timestamp,
                                                           .content = std::move(p.content)});
                          return fetches;
                        },
                        [this](server::LoginSuccess) { return show_chat(); },
                        [this](const server::Error& p) {
                          // A refused token gets a fixed text, and the server's reason is not
                          // shown. Other codes print their name and the escaped reason.
                          if (p.code == protocol::Error::AuthFail) {
                            console->err(exact::invalid_token_text);
                          } else {
                            console->err(exact::server_error_prefix +
                                         std::string(protocol::display_name(p.code)) +
                                         exact::server_error_separator + escape_controls(p.reason));
                          }
                          return Task::none();
                        },
                    },
                    packet);
}

}  // namespace client::core
