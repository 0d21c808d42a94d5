#pragma once

#include <string>

#include "core/chat_message.hpp"

namespace client::core {

// "2016.07.08 kl 09": the day and the hour, as the server sent them.
std::string time_text(const protocol::Timestamp& timestamp);

// The message without its image tags, trimmed of white space at both ends.
std::string message_body(std::string_view content);

}  // namespace client::core
