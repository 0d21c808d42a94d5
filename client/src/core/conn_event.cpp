#include "conn_event.hpp"

#include "protocol/debug_text.hpp"

namespace client {

std::string debug_text(const ExitType& reason) {
  if (const auto* error = std::get_if<exit_type::UndefinedError>(&reason)) {
    return "UndefinedError(" + protocol::debug_quoted(error->text) + ")";
  }
  return "SocketClosed";
}

}  // namespace client
