// Reading JSON into packets and records, on top of simdjson's validating DOM parser.
//
// Rules: blanks allowed around tokens, nothing after the value; a packet is an object with exactly
// one member named after a known variant; record members come in any order, unknown ones are
// skipped whatever their value, known ones appear exactly once; a record may also be an array of
// its member values in wire order; integers are JSON integers in the signed 64-bit range; nesting
// deeper than 128 levels is an error.

#include <simdjson.h>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fields.hpp"
#include "json_text_scan.hpp"
#include "plain_new_message.hpp"
#include "protocol/json.hpp"

namespace protocol {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr std::size_t max_nesting = 128;

// Collects the reason of a failure and, while the recursion unwinds, the path to it.
struct Context {
  std::string reason;
  std::vector<std::string> path;  // innermost segment first

  bool fail(std::string why) {
    reason = std::move(why);
    return false;
  }

  std::string message() const {
    std::string text;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (!text.empty() && it->front() != '[') text.push_back('.');
      text += *it;
    }
    return text.empty() ? reason : text + ": " + reason;
  }
};

std::string_view kind_of(element el) {
  switch (el.type()) {
    case element_type::ARRAY: return "an array";
    case element_type::OBJECT: return "an object";
    case element_type::INT64: return "an integer";
    case element_type::UINT64: return "an integer";
    case element_type::DOUBLE: return "a number with a fraction or an exponent";
    case element_type::STRING: return "a string";
    case element_type::BOOL: return "a boolean";
    case element_type::NULL_VALUE: return "null";
  }
  return "an unknown value";
}

bool wrong_type(Context& cx, std::string_view expected, element found) {
  return cx.fail("expected " + std::string(expected) + ", found " + std::string(kind_of(found)));
}

bool read_value(element el, std::string& out, Context& cx) {
  std::string_view text;
  if (el.get_string().get(text)) return wrong_type(cx, "a string", el);
  // Members are read into fresh values: constructing beats assigning into an empty string.
  out = std::string(text);
  return true;
}

bool read_value(element el, std::int64_t& out, Context& cx) {
  if (el.type() == element_type::INT64) {
    out = el.get_int64().value_unsafe();
    return true;
  }
  if (el.type() == element_type::UINT64) {
    return cx.fail("integer " + std::to_string(el.get_uint64().value_unsafe()) +
                   " is outside the signed 64-bit range");
  }
  return wrong_type(cx, "an integer", el);
}

bool read_value(element el, bool& out, Context& cx) {
  if (el.get_bool().get(out)) return wrong_type(cx, "a boolean", el);
  return true;
}

bool read_value(element el, std::optional<std::int64_t>& out, Context& cx) {
  if (el.is_null()) {
    out.reset();
    return true;
  }
  std::int64_t value = 0;
  if (el.get_int64().get(value) && el.type() != element_type::UINT64) {
    return wrong_type(cx, "an integer or null", el);
  }
  if (!read_value(el, value, cx)) return false;
  out = value;
  return true;
}

bool read_value(element el, Timestamp& out, Context& cx) {
  std::string_view text;
  if (el.get_string().get(text)) return wrong_type(cx, "a timestamp string", el);
  auto parsed = parse_timestamp(text);
  if (!parsed) return cx.fail("invalid timestamp \"" + std::string(text) + "\"");
  out = *parsed;
  return true;
}

bool read_value(element el, Error& out, Context& cx) {
  std::string_view text;
  if (el.get_string().get(text)) return wrong_type(cx, "an error code string", el);
  const auto& names = detail::error_json_names;
  const auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) return cx.fail("unknown error code \"" + std::string(text) + "\"");
  out = static_cast<Error>(it - names.begin());
  return true;
}

template <detail::Record T>
bool read_value(element el, T& out, Context& cx);

template <class T>
bool read_value(element el, std::vector<T>& out, Context& cx) {
  simdjson::dom::array array;
  if (el.get_array().get(array)) return wrong_type(cx, "an array", el);
  out.clear();
  out.reserve(array.size());
  std::size_t index = 0;
  for (element item : array) {
    if (!read_value(item, out.emplace_back(), cx)) {
      cx.path.push_back("[" + std::to_string(index) + "]");
      return false;
    }
    ++index;
  }
  return true;
}

// Whether `key` equals `name`, known at compile time: a length test and a fixed-size compare that
// the compiler turns into a few word compares, no library call.
template <class Name>
bool key_is(std::string_view key, Name) {
  constexpr std::string_view name = Name::value;
  return key.size() == name.size() && std::memcmp(key.data(), name.data(), name.size()) == 0;
}

// The name of member I of T, and the wire name of variant V, as compile-time values.
template <class T, std::size_t I>
struct FieldName {
  static constexpr std::string_view value = detail::Fields<T>::names[I];
};
template <class V>
struct VariantName {
  static constexpr std::string_view value = V::json_name;
};

// Position of `key` among the members of T (their count when absent), trying `hint` first:
// members usually come in wire order.
template <class T>
std::size_t field_index(std::string_view key, std::size_t hint) {
  constexpr auto& names = detail::Fields<T>::names;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t found = names.size();
    (void)((hint == I && key_is(key, FieldName<T, I>{}) ? (found = I, true) : false) || ...);
    if (found == names.size()) {
      (void)((key_is(key, FieldName<T, I>{}) ? (found = I, true) : false) || ...);
    }
    return found;
  }
  (std::make_index_sequence<names.size()>{});
}

// Reads `el` into the member with position `index` of `refs`.
template <class Refs>
bool read_nth(Refs& refs, std::size_t index, element el, Context& cx) {
  bool ok = false;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((index == I ? (ok = read_value(el, std::get<I>(refs), cx), true) : false) || ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Refs>>{});
  return ok;
}

template <detail::Record T>
bool read_value(element el, T& out, Context& cx) {
  constexpr auto& names = detail::Fields<T>::names;
  constexpr std::size_t count = names.size();
  auto refs = detail::Fields<T>::refs(out);

  if (el.is_array()) {
    const auto array = el.get_array().value_unsafe();
    if (array.size() != count) {
      return cx.fail("expected an array of " + std::to_string(count) + " elements, found " +
                     std::to_string(array.size()));
    }
    std::size_t index = 0;
    for (element item : array) {
      if (!read_nth(refs, index, item, cx)) {
        cx.path.emplace_back(names[index]);
        return false;
      }
      ++index;
    }
    return true;
  }

  simdjson::dom::object object;
  if (el.get_object().get(object)) return wrong_type(cx, "an object or an array", el);
  std::uint32_t seen = 0;
  std::size_t expected = 0;  // members usually come in wire order: try the next one first
  for (auto [key, value] : object) {
    const std::size_t index = field_index<T>(key, expected);
    if (index == count) continue;  // unknown member: skipped
    expected = index + 1;
    if (seen & (1u << index)) return cx.fail("repeated field `" + std::string(key) + "`");
    seen |= 1u << index;
    if (!read_nth(refs, index, value, cx)) {
      cx.path.emplace_back(key);
      return false;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!(seen & (1u << i))) return cx.fail("missing field `" + std::string(names[i]) + "`");
  }
  return true;
}

// The token is the whole content of its variant: a bare string.
bool read_value(element el, client::AuthToken& out, Context& cx) {
  return read_value(el, out.token, cx);
}

// An externally tagged union: an object with one member named after the variant.
template <class... V>
bool read_value(element el, std::variant<V...>& out, Context& cx) {
  simdjson::dom::object object;
  if (el.get_object().get(object)) {
    return wrong_type(cx, "an object with one variant member", el);
  }
  if (object.size() != 1) {
    return cx.fail("expected an object with one variant member, found " +
                   std::to_string(object.size()) + " members");
  }
  const auto [key, value] = *object.begin();
  bool known = false;
  bool ok = false;
  (void)((key_is(key, VariantName<V>{})
              ? (known = true, ok = read_value(value, out.template emplace<V>(), cx), true)
              : false) ||
         ...);
  if (!known) return cx.fail("unknown variant \"" + std::string(key) + "\"");
  if (!ok) cx.path.emplace_back(key);
  return ok;
}

std::string parse_failure(simdjson::error_code code) {
  if (code == simdjson::DEPTH_ERROR) {
    return "nesting deeper than " + std::to_string(max_nesting) + " levels";
  }
  return std::string("invalid JSON: ") + simdjson::error_message(code);
}

}  // namespace

struct JsonReader::Parsers {
  // Its depth limit counts a scalar inside the innermost container as a level, so it also turns
  // away some texts of exactly 128 levels; those are sent on to `deep` after an exact count.
  simdjson::dom::parser shallow{};
  std::unique_ptr<simdjson::dom::parser> deep;  // made on first need
  std::string rewritten;

  // Allocation failures surface as MEMALLOC errors of the next parse.
  Parsers() { [[maybe_unused]] auto ignored = shallow.allocate(0, max_nesting); }

  simdjson::dom::parser& deep_parser() {
    if (!deep) {
      deep = std::make_unique<simdjson::dom::parser>();
      // Room for 128 levels, one "{}" put in place of a number, and the scalar count quirk.
      [[maybe_unused]] auto ignored = deep->allocate(0, max_nesting + 2);
    }
    return *deep;
  }
};

JsonReader::JsonReader() : parsers_(std::make_unique<Parsers>()) {}
JsonReader::~JsonReader() = default;
JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader& JsonReader::operator=(JsonReader&&) noexcept = default;

template <JsonValue T>
ReadResult<T> JsonReader::read(std::string_view text) {
  element root;
  auto code = parsers_->shallow.parse(text.data(), text.size()).get(root);
  std::optional<std::size_t> wide_number;
  if (code == simdjson::DEPTH_ERROR || code == simdjson::NUMBER_ERROR) {
    if (detail::nesting_depth(text) > max_nesting)
      return ReadError{parse_failure(simdjson::DEPTH_ERROR)};
    auto& deep = parsers_->deep_parser();
    code = deep.parse(text.data(), text.size()).get(root);
    if (code == simdjson::NUMBER_ERROR) {
      wide_number = detail::replace_wide_numbers(text, parsers_->rewritten);
      code = deep.parse(parsers_->rewritten).get(root);
    }
  }
  if (code) return ReadError{parse_failure(code)};

  // The value is built in the result that is returned, so it is never moved on the way out.
  ReadResult<T> result{T{}};
  if constexpr (std::same_as<T, ServerPacket>) {
    auto& message = result.value().template emplace<server::NewMessage>();
    if (read_plain_new_message(root, message)) return result;
  }
  Context cx;
  if (!read_value(root, result.value(), cx)) {
    auto message = cx.message();
    if (wide_number) {
      message += " (the text holds a number that is not a 64-bit integer at byte " +
                 std::to_string(*wide_number) + ")";
    }
    result = ReadError{std::move(message)};
  }
  return result;
}

template ReadResult<ClientPacket> JsonReader::read(std::string_view);
template ReadResult<ServerPacket> JsonReader::read(std::string_view);
template ReadResult<User> JsonReader::read(std::string_view);
template ReadResult<Member> JsonReader::read(std::string_view);
template ReadResult<Channel> JsonReader::read(std::string_view);
template ReadResult<Error> JsonReader::read(std::string_view);
template ReadResult<lumoauth::LoginDetails> JsonReader::read(std::string_view);
template ReadResult<lumoauth::UserDetails> JsonReader::read(std::string_view);

}  // namespace protocol
