// What the chat server's events do to the State.

#include <string>

#include "base/overloaded.hpp"
#include "core/console.hpp"
#include "core/exact_texts.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "protocol/debug_text.hpp"

namespace client::core {
namespace {

// One member as four console lines: a fixed prefix, then its fields one per line. Tools that
// read the console match on this exact layout.
std::string member_lines(const protocol::Member& member) {
  return std::string(exact::member_prefix) + exact::member_user_id +
         std::to_string(member.user_id) + exact::member_username +
         protocol::debug_quoted(member.username) + exact::member_suffix;
}

}  // namespace

Task State::apply_conn_event(ConnEvent&& event) {
  return std::visit(
      base::overloaded{
          [this](conn_event::SenderReady& e) {
            sender = std::move(e.sender);
            return Task::none();
          },
          [this](conn_event::Packet& e) { return handle_server_packet(std::move(e.packet)); },
          [this](const conn_event::Closed& e) {
            console->out(exact::exiting_prefix + debug_text(e.reason));
            return Task::of(action::Exit{exit_status(e.reason)});
          },
      },
      event);
}

Task State::handle_server_packet(protocol::ServerPacket&& packet) {
  namespace server = protocol::server;
  return std::visit(base::overloaded{
                        [this](server::ServerData& p) {
                          console->out(exact::server_name_prefix + escape_controls(p.name));
                          if (!p.channels.empty() && channels.empty())
                            switch_channel(p.channels.front().id);
                          channels = std::move(p.channels);
                          members = std::move(p.members);
                          for (const auto& member : members)
                            console->err(member_lines(member));
                          return Task::none();
                        },
                        [this](server::NewMessage& p) {
                          Task fetches = fetch_missing_images(p.content, images);
                          message_history.push(ChatMessage{.id = p.id,
                                                           .user = std::move(p.user),
                                                           .channel_id = p.channel_id,
                                                           .timestamp = p.timestamp,
                                                           .content = std::move(p.content)});
                          return fetches;
                        },
                        [this](server::LoginSuccess) {
                          screen = Screen::Chat;
                          return Task::none();
                        },
                        [this](const server::Error& p) {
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
