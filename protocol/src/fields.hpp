/*
 * Ties each record type to its JSON member names and to references to its members, matched by
 * position. Code that handles records asks for the Record concept, then either walks the pairs
 * with for_each_field or indexes names and refs itself. The tables are compile-time data, so a
 * record gains a member on the wire by an entry in both of its lists.
 */
#pragma once

// The members of every record and variant content, in wire order: one table that the writer,
// the reader and the debug text all follow, so the three cannot drift apart.

#include <array>
#include <string_view>
#include <tuple>

#include "protocol/packets.hpp"

namespace protocol::detail {

// Has no definition, so a type without a specialization fails the Record concept instead of
// getting an empty table.
template <class T>
struct Fields;

template <>
struct Fields<User> {
  static constexpr std::array<std::string_view, 1> names{"name"};
  // Deduces const or non-const from its argument: a reader gets references it can assign through,
  // a writer gets const ones. The tuple holds references, so it must not outlive v.
  static auto refs(auto& v) { return std::tie(v.name); }
};

template <>
struct Fields<Member> {
  static constexpr std::array<std::string_view, 2> names{"user_id", "username"};
  static auto refs(auto& v) { return std::tie(v.user_id, v.username); }
};

template <>
struct Fields<Channel> {
  static constexpr std::array<std::string_view, 2> names{"id", "name"};
  static auto refs(auto& v) { return std::tie(v.id, v.name); }
};

template <>
struct Fields<lumoauth::LoginDetails> {
  static constexpr std::array<std::string_view, 2> names{"username", "hashword"};
  static auto refs(auto& v) { return std::tie(v.username, v.hashword); }
};

template <>
struct Fields<lumoauth::UserDetails> {
  static constexpr std::array<std::string_view, 3> names{"user_id", "username", "admin"};
  static auto refs(auto& v) { return std::tie(v.user_id, v.username, v.admin); }
};

template <>
struct Fields<client::GetChannelMessages> {
  static constexpr std::array<std::string_view, 2> names{"channel_id", "before"};
  static auto refs(auto& v) { return std::tie(v.channel_id, v.before); }
};

template <>
struct Fields<client::CreateChannel> {
  static constexpr std::array<std::string_view, 2> names{"name", "private"};
  // The wire name is a C++ keyword, so the member is spelled differently; only the shared position
  // links the two.
  static auto refs(auto& v) { return std::tie(v.name, v.is_private); }
};

template <>
struct Fields<client::Message> {
  static constexpr std::array<std::string_view, 2> names{"channel_id", "content"};
  static auto refs(auto& v) { return std::tie(v.channel_id, v.content); }
};

template <>
struct Fields<server::ServerData> {
  static constexpr std::array<std::string_view, 3> names{"name", "channels", "members"};
  static auto refs(auto& v) { return std::tie(v.name, v.channels, v.members); }
};

template <>
struct Fields<server::NewMessage> {
  static constexpr std::array<std::string_view, 5> names{"id", "user", "channel_id", "timestamp",
                                                         "content"};
  static auto refs(auto& v) { return std::tie(v.id, v.user, v.channel_id, v.timestamp, v.content); }
};

template <>
struct Fields<server::LoginSuccess> {
  static constexpr std::array<std::string_view, 1> names{"user"};
  static auto refs(auto& v) { return std::tie(v.user); }
};

template <>
struct Fields<server::Error> {
  static constexpr std::array<std::string_view, 2> names{"code", "reason"};
  static auto refs(auto& v) { return std::tie(v.code, v.reason); }
};

// Separates records from other values during overload resolution. client::AuthToken, for one, has
// no table here and so needs overloads of its own.
template <class T>
concept Record = requires {
  Fields<T>::names;
};

// Calls f(name, member) for each member in wire order.
template <class T, class F>
requires Record<std::remove_const_t<T>>
void for_each_field(T& value, F&& f) {
  // The const is removed because the specializations exist for the plain types only; Fields<const
  // User> would pick the undefined primary template.
  auto refs = Fields<std::remove_const_t<T>>::refs(value);
  constexpr auto& names = Fields<std::remove_const_t<T>>::names;
  // The comma fold runs left to right, which is what guarantees wire order: for a Channel it calls
  // f("id", v.id), then f("name", v.name).
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(names[I], std::get<I>(refs)), ...);
  }
  (std::make_index_sequence<names.size()>{});
}

// Wire names of the error codes, in declaration order.
inline constexpr std::array<std::string_view, 3> error_json_names{"connection_error", "auth_fail",
                                                                  "unauthorized"};

}  // namespace protocol::detail
