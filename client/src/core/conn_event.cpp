#include "conn_event.hpp"

#include "overloaded.hpp"
#include "protocol/debug_text.hpp"

namespace client {

std::string debug_text(const ExitType& reason) {
  return std::visit(overloaded{
                        [](const exit_type::SocketClosed&) { return std::string("SocketClosed"); },
                        [](const exit_type::UndefinedError& error) {
                          return "UndefinedError(" + protocol::debug_quoted(error.text) + ")";
                        },
                    },
                    reason);
}

int exit_status(const ExitType& reason) {
  return std::holds_alternative<exit_type::SocketClosed>(reason) ? exit_status_socket_closed
                                                                 : exit_status_connection_failed;
}

}  // namespace client
