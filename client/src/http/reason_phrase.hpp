#pragma once

#include <string_view>

namespace client::http {

// The standard reason phrase of an HTTP status, or "" when it has none.
std::string_view reason_phrase(int status);

}  // namespace client::http
