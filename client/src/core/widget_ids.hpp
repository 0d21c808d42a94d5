#pragma once

// The ids of the text inputs that focus actions name; the view gives its inputs these names.
namespace client::core {

inline constexpr const char* login_username_field = "login_username_field";
inline constexpr const char* login_password_field = "login_password_field";
inline constexpr const char* chat_field = "chat_field";
inline constexpr const char* channel_name_field = "channel_name_field";  // the dialog's

}  // namespace client::core
