/*
 * Holds the values that travel between client and server as plain structs, with one variant for
 * each direction. A packet's type is the active alternative of its variant, and json_name ties
 * that alternative to its name on the wire. Client packets also carry a debug_name, which
 * debug_text prints. Equality is defaulted throughout, so two packets are equal when they hold the
 * same alternative with equal members.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/lumoauth.hpp"
#include "protocol/timestamp.hpp"

namespace protocol {

struct User {
  std::string name;
  friend bool operator==(const User&, const User&) = default;
};

// The integer starts at zero, as in the other records, because a default-initialized one would
// otherwise be indeterminate.
struct Member {
  std::int64_t user_id = 0;
  std::string username;
  friend bool operator==(const Member&, const Member&) = default;
};

struct Channel {
  std::int64_t id = 0;
  std::string name;
  friend bool operator==(const Channel&, const Channel&) = default;
};

// The error code of a server's error packet.
enum class Error : std::uint8_t { ConnectionError, AuthFail, Unauthorized };

// Client to server. Each variant knows its wire name and its debug name.
namespace client {

// As the first alternative of ClientPacket, this is what a default-constructed packet holds, with
// an empty token. Its debug text has the form AuthToken("...") without a field name.
struct AuthToken {
  static constexpr std::string_view json_name = "auth_token";
  static constexpr std::string_view debug_name = "AuthToken";
  std::string token;
  friend bool operator==(const AuthToken&, const AuthToken&) = default;
};

struct GetChannelMessages {
  static constexpr std::string_view json_name = "get_channel_messages";
  static constexpr std::string_view debug_name = "GetChannelMessages";
  std::int64_t channel_id = 0;
  // An optional keeps "no bound given" apart from any id, zero included.
  std::optional<std::int64_t> before;  // written as null when absent
  friend bool operator==(const GetChannelMessages&, const GetChannelMessages&) = default;
};

struct CreateChannel {
  static constexpr std::string_view json_name = "create_channel";
  static constexpr std::string_view debug_name = "CreateChannel";
  std::string name;
  bool is_private = false;  // "private" on the wire; the word is reserved in C++
  friend bool operator==(const CreateChannel&, const CreateChannel&) = default;
};

struct Message {
  static constexpr std::string_view json_name = "message";
  static constexpr std::string_view debug_name = "Message";
  std::int64_t channel_id = 0;
  std::string content;
  friend bool operator==(const Message&, const Message&) = default;
};

}  // namespace client

using ClientPacket = std::variant<client::AuthToken, client::GetChannelMessages,
                                  client::CreateChannel, client::Message>;

// Server to client.
namespace server {

// The first alternative of ServerPacket, so a default-constructed one holds empty server data.
// Server packets have no debug_name, as debug_text takes client packets only.
struct ServerData {
  static constexpr std::string_view json_name = "server_data";
  std::string name;
  std::vector<Channel> channels;
  std::vector<Member> members;
  friend bool operator==(const ServerData&, const ServerData&) = default;
};

// The user here has a name but no id, unlike Member, so a message can be matched to a member by
// name only.
struct NewMessage {
  static constexpr std::string_view json_name = "new_message";
  std::int64_t id = 0;
  User user;
  std::int64_t channel_id = 0;
  Timestamp timestamp;
  std::string content;
  friend bool operator==(const NewMessage&, const NewMessage&) = default;
};

struct LoginSuccess {
  static constexpr std::string_view json_name = "login_success";
  lumoauth::UserDetails user;
  friend bool operator==(const LoginSuccess&, const LoginSuccess&) = default;
};

// Inside this namespace the struct hides the enum of the same name, which is why the code's type
// is written as protocol::Error.
struct Error {
  static constexpr std::string_view json_name = "error";
  protocol::Error code = protocol::Error::ConnectionError;
  std::string reason;
  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace server

using ServerPacket =
    std::variant<server::ServerData, server::NewMessage, server::LoginSuccess, server::Error>;

}  // namespace protocol
