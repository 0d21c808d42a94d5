/*
 * Turns the reason a connection ended into a display text and into an exit status. Both functions
 * visit the variant without a catch-all, so a new alternative of ExitType does not compile until
 * each of them handles it.
 */
#include "core/conn_event.hpp"

#include "base/overloaded.hpp"
#include "core/exact_texts.hpp"
#include "protocol/debug_text.hpp"

namespace client::core {

std::string debug_text(const ExitType& reason) {
  return std::visit(
      base::overloaded{
          [](const exit_type::SocketClosed&) { return std::string(exact::socket_closed_text); },
          [](const exit_type::UndefinedError& error) {
            return exact::undefined_error_prefix + protocol::debug_quoted(error.text) + ")";
          },
      },
      reason);
}

int exit_status(const ExitType& reason) {
  return std::visit(
      base::overloaded{
          [](const exit_type::SocketClosed&) { return exit_status_socket_closed; },
          [](const exit_type::UndefinedError&) { return exit_status_connection_failed; },
      },
      reason);
}

}  // namespace client::core
