#pragma once

// The texts that users, their tools and the reference tests match on, character for character:
// console lines and screen texts. Every one is EXACT TEXT: do not correct, translate, trim or
// reword it, typos and odd spacing included ("to to", "an correct", the member-line prefix
// naming a source place that does not exist here). A line with a value is written here as the
// pieces around the value. Tests spell these texts out literally instead of using the names,
// so that a change here fails them.

namespace client::core::exact {

// ---- Console, standard output ----
inline constexpr const char* connecting_prefix = "Establishing connection to ";  // + host
inline constexpr const char* connecting_suffix = "...";
inline constexpr const char* server_name_prefix = "Server name is ";    // + name
inline constexpr const char* exiting_prefix = "exiting with reason: ";  // + ExitType

// ---- Console, standard error ----
inline constexpr const char* bad_json_prefix = "Bad JSON: ";             // + the line as received
inline constexpr const char* writer_error_prefix = "Error in writer: ";  // + error debug text
inline constexpr const char* send_failed_prefix = "Failed to send message: ";  // + one of:
inline constexpr const char* queue_full_text = "no available capacity";
inline constexpr const char* queue_closed_text = "channel closed";
inline constexpr const char* no_sender_text = "Unable to send message, sender is not yet defined.";
inline constexpr const char* history_request_full = "Full(..)";
inline constexpr const char* history_request_closed = "Closed(..)";
// Exact, capitals and all: written when a history request finds no sender.
inline constexpr const char* history_without_sender =
    "ERROR [fetch_messages()]: THIS FUNCTION IS UNREACHABLE AND SHOULD NOT BE USED WHEN A SENDER "
    "IS NOT SET";
inline constexpr const char* invalid_token_text = "Invalid token. Restart with a working one.";
inline constexpr const char* server_error_prefix = "Error: ";  // + code name + ": " + reason
inline constexpr const char* server_error_separator = ": ";
// Exact, "an correct" included.
inline constexpr const char* host_missing_text =
    "The environment variable 'HOST' must be set to an correct ip or url to connect to the "
    "chatserver";
// One member, as four lines: this prefix (a source place kept exactly as tools expect it),
// "user_id: ", the id, the username line and a closing brace.
inline constexpr const char* member_prefix = "[client/src/state:117:21] member = Member {\n";
inline constexpr const char* member_user_id = "    user_id: ";
inline constexpr const char* member_username = ",\n    username: ";
inline constexpr const char* member_suffix = ",\n}";
// Ours, not a reference text: after the member lines of a list too long to write whole.
inline constexpr const char* members_left_out_prefix = "[";  // + count
inline constexpr const char* members_left_out_suffix = " more members not written]";
// Ours: where console lines were left out because the console did not keep up.
inline constexpr const char* console_left_out_prefix = "[";  // + count
inline constexpr const char* console_left_out_suffix =
    " console lines left out: the console did not keep up]";
inline constexpr const char* platform_error_prefix = "Error: PlatformError(";  // + debug text + ")"

// ---- Why a connection ended (inside "exiting with reason: ...") ----
inline constexpr const char* socket_closed_text = "SocketClosed";
inline constexpr const char* undefined_error_prefix = "UndefinedError(";  // + quoted text + ")"
inline constexpr const char* no_address_text = "could not resolve to any address";
inline constexpr const char* invalid_utf8_text = "stream did not contain valid UTF-8";

// ---- The login service's failure ----
inline constexpr const char* login_failed_prefix = "Inloggningen misslyckades (";  // + status
inline constexpr const char* unknown_status_text = "<unknown status code>";

// ---- Screens ----
inline constexpr const char* login_title = "Logga in";
inline constexpr const char* username_placeholder = "Användarnamn";
inline constexpr const char* password_placeholder = "Lösenord";
inline constexpr const char* login_button = "Logga in";
// Exact, "to to" included.
inline constexpr const char* waiting_text = "Waiting to to be authenticated...";
inline constexpr const char* chat_placeholder = "Skriv något till n00bsen...";
inline constexpr const char* new_channel_button = "+";
inline constexpr const char* dialog_title = "Create a new channel";
inline constexpr const char* channel_name_placeholder = "Channel Name";
inline constexpr const char* cancel_button = "Cancel";
inline constexpr const char* create_button = "Create";

}  // namespace client::core::exact
