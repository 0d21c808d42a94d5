/*
 * Builds one-line diagnostic texts from an error code or from a pair of byte counts, without
 * keeping any state.
 */
#include "net/error_text.hpp"

#include "core/exact_texts.hpp"
#include "protocol/debug_text.hpp"

namespace client::net {

std::string debug_text(const boost::system::error_code& error) {
  return "ErrorCode { category: " + protocol::debug_quoted(error.category().name()) +
         ", value: " + std::to_string(error.value()) +
         ", message: " + protocol::debug_quoted(error.message()) + " }";
}

// Takes only the two counts, so nothing of the skipped line's content reaches the text.
std::string overlong_line_text(std::size_t length, std::size_t max_line_bytes) {
  return core::exact::bad_json_prefix + std::string("a line of ") + std::to_string(length) +
         " bytes, longer than the limit of " + std::to_string(max_line_bytes) +
         " bytes, was skipped";
}

}  // namespace client::net
