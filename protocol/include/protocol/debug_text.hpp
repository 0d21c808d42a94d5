#pragma once

#include <string>
#include <string_view>

#include "protocol/packets.hpp"

namespace protocol {

// "ConnectionError", "AuthFail" or "Unauthorized".
std::string_view display_name(Error code);

// `text` in double quotes, with double quotes, backslashes and control characters escaped by a
// backslash ("\n", "\t", "\r", "\0", other controls as "\u{1b}"): the quoted form that the
// console diagnostics use for text values.
std::string debug_quoted(std::string_view text);

// For example `Message { channel_id: 7, content: "hi" }` or `AuthToken("secret")`.
std::string debug_text(const ClientPacket& packet);

}  // namespace protocol
