/*
 * Checks a received line's bytes for well-formed UTF-8 with simdjson.
 */
#include "net/utf8_check.hpp"

#include <simdjson.h>

namespace client::net {

bool is_utf8_line(std::string_view line) {
  return simdjson::validate_utf8(line.data(), line.size());
}

}  // namespace client::net
