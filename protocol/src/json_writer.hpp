#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/json.hpp"

namespace protocol::detail {

// A streaming JSON writer with the exact escapes of the wire form. Pretty output puts each member
// or element on its own line; empty containers stay "{}" and "[]".
class JsonWriter {
 public:
  JsonWriter(std::string& out, JsonStyle style) : out_(out), pretty_(style == JsonStyle::Pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void string(std::string_view text);
  void integer(std::int64_t value);
  void boolean(bool value);
  void null();

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_and_indent(std::size_t level);

  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  std::size_t depth_ = 0;
  // Items written so far at each open level. Our values nest at most five levels deep.
  std::array<std::uint32_t, 16> items_{};
};

// Appends `text` as a JSON string: only '"', '\' and U+0000..U+001F are escaped.
void append_json_string(std::string& out, std::string_view text);

}  // namespace protocol::detail
