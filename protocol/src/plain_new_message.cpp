/*
 * Matches a parsed document against one fixed shape and gives up at the first difference. The
 * integers go straight into the result as they are met, while the texts are held as views until
 * all five fields are present and the timestamp has parsed. Giving up costs nothing but time,
 * since the caller then runs the general reader, which builds the packet anew.
 */
#include "plain_new_message.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/timestamp.hpp"

namespace protocol {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

bool read_integer(element el, std::int64_t& out) {
  if (el.type() != element_type::INT64) return false;  // the general reader words the rest
  out = el.get_int64().value_unsafe();
  return true;
}

bool read_text(element el, std::string_view& out) {
  // The view points into the parser's own buffers, so it must be copied before that parser reads
  // another text.
  return !el.get_string().get(out);
}

bool read_user_name(element el, std::string_view& out) {
  object user;
  if (el.get_object().get(user) || user.size() != 1) return false;
  const auto [key, value] = *user.begin();
  return key == "name" && read_text(value, out);
}

}  // namespace

bool read_plain_new_message(element root, server::NewMessage& out) {
  object packet;
  if (root.get_object().get(packet) || packet.size() != 1) return false;
  const auto [name, value] = *packet.begin();
  object body;
  if (name != server::NewMessage::json_name || value.get_object().get(body)) return false;

  // One bit per field; All is their sum, 1 + 2 + 4 + 8 + 16 = 31, so comparing with it proves that
  // none is missing.
  enum : unsigned { Id = 1, UserName = 2, ChannelId = 4, Time = 8, Content = 16, All = 31 };
  unsigned seen = 0;
  std::string_view user_name, time, content;
  for (const auto [key, field] : body) {
    unsigned bit = 0;
    bool ok = false;
    if (key == "id") {
      bit = Id;
      ok = read_integer(field, out.id);
    } else if (key == "user") {
      bit = UserName;
      ok = read_user_name(field, user_name);
    } else if (key == "channel_id") {
      bit = ChannelId;
      ok = read_integer(field, out.channel_id);
    } else if (key == "timestamp") {
      bit = Time;
      ok = read_text(field, time);
    } else if (key == "content") {
      bit = Content;
      ok = read_text(field, content);
    }
    // An unknown key leaves ok false, and a repeated one finds its bit already set.
    if (!ok || (seen & bit) != 0) return false;  // unknown, repeated or of another shape
    seen |= bit;
  }
  if (seen != All) return false;
  const auto timestamp = parse_timestamp(time);
  if (!timestamp) return false;
  // The strings are copied only now, so a declined document costs no string copies.
  out.timestamp = *timestamp;
  out.user.name.assign(user_name);
  out.content.assign(content);
  return true;
}

}  // namespace protocol
