// The JSON form of every packet and record: external tagging, members in wire order, optional
// integers always written (null when absent).

#include <optional>
#include <vector>

#include "fields.hpp"
#include "json_writer.hpp"
#include "protocol/json.hpp"

namespace protocol {
namespace {

using detail::JsonWriter;

// One overload per member type, chosen at compile time by for_each_field's callback. A member of a
// new type needs an overload here before its record can be written.
void write_value(JsonWriter& w, const std::string& v) {
  w.string(v);
}
void write_value(JsonWriter& w, std::int64_t v) {
  w.integer(v);
}
void write_value(JsonWriter& w, bool v) {
  w.boolean(v);
}

void write_value(JsonWriter& w, const std::optional<std::int64_t>& v) {
  if (v) {
    w.integer(*v);
  } else {
    w.null();
  }
}

void write_value(JsonWriter& w, const Timestamp& v) {
  std::string text;
  append_timestamp(text, v);
  w.string(text);
}

void write_value(JsonWriter& w, Error v) {
  // The enum's numeric value is the index, so the enumerators must run from 0 in the order of the
  // name table. The reader casts an index back to Error on the same assumption.
  w.string(detail::error_json_names[static_cast<std::size_t>(v)]);
}

// Declared ahead because lists call it for their elements, while its definition below calls the
// list overload for members: a ServerData holds lists of records.
template <detail::Record T>
void write_value(JsonWriter& w, const T& v);

template <class T>
void write_value(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const auto& item : list)
    write_value(w, item);
  w.end_array();
}

template <detail::Record T>
void write_value(JsonWriter& w, const T& v) {
  w.begin_object();
  // The generic lambda is instantiated per member type, so nested records and lists recurse
  // through the matching overload.
  detail::for_each_field(v, [&](std::string_view name, const auto& member) {
    w.key(name);
    write_value(w, member);
  });
  w.end_object();
}

// A bare string, not an object: the token is the variant's whole content.
void write_value(JsonWriter& w, const client::AuthToken& v) {
  w.string(v.token);
}

// Wraps the content in an object whose single key is the variant's json_name, such as
// {"new_message":{...}}. The inner call picks the record overload, or the bare string one for an
// AuthToken.
template <class... V>
void write_value(JsonWriter& w, const std::variant<V...>& packet) {
  std::visit(
      [&](const auto& variant) {
        w.begin_object();
        w.key(std::decay_t<decltype(variant)>::json_name);
        write_value(w, variant);
        w.end_object();
      },
      packet);
}

}  // namespace

// Appends to out without clearing it, so earlier text stays in front. The writer lives for one
// call and starts at depth 0.
template <JsonValue T>
void write_json(std::string& out, const T& value, JsonStyle style) {
  JsonWriter w(out, style);
  write_value(w, value);
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. A new top-level type needs its own line.
template void write_json(std::string&, const ClientPacket&, JsonStyle);
template void write_json(std::string&, const ServerPacket&, JsonStyle);
template void write_json(std::string&, const User&, JsonStyle);
template void write_json(std::string&, const Member&, JsonStyle);
template void write_json(std::string&, const Channel&, JsonStyle);
template void write_json(std::string&, const Error&, JsonStyle);
template void write_json(std::string&, const lumoauth::LoginDetails&, JsonStyle);
template void write_json(std::string&, const lumoauth::UserDetails&, JsonStyle);

}  // namespace protocol
