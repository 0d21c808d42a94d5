#pragma once

// Object names of the widgets that tests and tools look up (QObject::findChild), so that they
// find a widget by what it is, never by where it happens to be drawn. The user-name field's
// name is the login form's focus id (login_username_field) and the chat input's is "chat_field".
namespace client::view::widget_name {

inline constexpr const char* chat_field = "chat_field";
inline constexpr const char* password_field = "login_password_field";
inline constexpr const char* login_button = "login_button";
inline constexpr const char* channel_bar = "channel_bar";
inline constexpr const char* member_list = "member_list";
inline constexpr const char* history = "history";
inline constexpr const char* channel_name_field = "channel_name_field";
inline constexpr const char* cancel_button = "cancel_button";
inline constexpr const char* create_button = "create_button";

}  // namespace client::view::widget_name
