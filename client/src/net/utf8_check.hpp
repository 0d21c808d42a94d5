#pragma once

#include <string_view>

namespace client::net {

// Whether a received line is well-formed UTF-8, checked with simdjson's vectorised validator:
// every line of the connection goes through it.
bool is_utf8_line(std::string_view line);

}  // namespace client::net
