#pragma once

#include <cstddef>
#include <string>

#include <boost/system/error_code.hpp>

namespace client::net {

// For example `ErrorCode { category: "system", value: 32, message: "Broken pipe" }`.
std::string debug_text(const boost::system::error_code& error);

// The console line for a server line longer than the limit, which was skipped.
std::string overlong_line_text(std::size_t length, std::size_t max_line_bytes);

}  // namespace client::net
