/*
 * Turns client packets into readable text for diagnostics. debug_text visits the variant, starts
 * with the alternative's debug_name and walks its fields, where overload resolution on
 * append_debug picks the format by the field's type. Strings all pass through debug_quoted, so
 * control characters in a packet's text come out as visible escapes.
 */
#include "protocol/debug_text.hpp"

#include <type_traits>

#include "fields.hpp"

namespace protocol {
namespace {

void append_debug(std::string& out, const std::string& v) {
  out += debug_quoted(v);
}
void append_debug(std::string& out, std::int64_t v) {
  out += std::to_string(v);
}
// A string literal would choose this overload, since pointer to bool beats the conversion to
// std::string; pass real strings.
void append_debug(std::string& out, bool v) {
  out += v ? "true" : "false";
}
// An id of 5 prints as Some(5), an absent one as None.
void append_debug(std::string& out, const std::optional<std::int64_t>& v) {
  out += v ? "Some(" + std::to_string(*v) + ")" : "None";
}

}  // namespace

std::string_view display_name(Error code) {
  switch (code) {
    case Error::ConnectionError: return "ConnectionError";
    case Error::AuthFail: return "AuthFail";
    case Error::Unauthorized: return "Unauthorized";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "Unknown";
}

std::string debug_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // Plain char may be signed, and 0xC2 would then be negative and match none of the comparisons
    // below.
    const auto c = static_cast<unsigned char>(ch);
    // U+0080 to U+009F (C1 controls, the 8-bit escape introducers among them) are escaped too.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += "\\u{";
        out.push_back(hex[next >> 4]);
        out.push_back(hex[next & 0xF]);
        out.push_back('}');
        // Skips the second byte, which the escape already covers.
        ++i;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string debug_text(const ClientPacket& packet) {
  return std::visit(
      [](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        std::string out(V::debug_name);
        if constexpr (std::is_same_v<V, client::AuthToken>) {
          out += "(" + debug_quoted(variant.token) + ")";
        } else {
          out += " { ";
          bool first = true;
          // The helper passes each field's name and value; first keeps the comma out before the
          // first one.
          detail::for_each_field(variant, [&](std::string_view name, const auto& member) {
            if (!first) out += ", ";
            first = false;
            out += name;
            out += ": ";
            append_debug(out, member);
          });
          out += " }";
        }
        return out;
      },
      packet);
}

}  // namespace protocol
