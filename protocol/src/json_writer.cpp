/*
 * Builds JSON text by appending to the caller's string. Each key, scalar and opening bracket first
 * goes through before_value, which decides on the comma and the line break from the item count of
 * the current level. Calls must therefore come in document order, with a key before each object
 * member and every open matched by a close.
 */
#include "json_writer.hpp"

#include <charconv>

namespace protocol::detail {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Ordinary bytes are only passed over here and copied later as one run. The unsigned cast
    // matters: UTF-8 bytes from 0x80 up could otherwise be negative and look like control
    // characters.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, run_start);
  out.push_back('"');
}

void JsonWriter::newline_and_indent(std::size_t level) {
  out_.push_back('\n');
  out_.append(2 * level, ' ');
}

void JsonWriter::before_value() {
  // A value right after its key belongs to the item the key already counted, so it gets no comma
  // or line break.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (items_[depth_]++ > 0) out_.push_back(',');
  if (pretty_) newline_and_indent(depth_);
}

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  // Clears the count a previous sibling container left at this level. The new depth must stay
  // below the 16 slots of items_.
  items_[++depth_] = 0;
}

void JsonWriter::close(char bracket) {
  const bool had_items = items_[depth_] > 0;
  --depth_;
  if (pretty_ && had_items) newline_and_indent(depth_);
  out_.push_back(bracket);
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion fits.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out_.append(buffer, end);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

}  // namespace protocol::detail
