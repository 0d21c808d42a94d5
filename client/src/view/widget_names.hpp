#pragma once

#include "core/widget_ids.hpp"

// Object names of the widgets that tests and tools look up (QObject::findChild), so that they
// find a widget by what it is, never by where it happens to be drawn. The text inputs are named
// by the ids that the core's focus actions use.
namespace client::view::widget_name {

inline constexpr const char* username_field = core::login_username_field;
inline constexpr const char* password_field = core::login_password_field;
inline constexpr const char* chat_field = core::chat_field;
inline constexpr const char* login_button = "login_button";
inline constexpr const char* channel_bar = "channel_bar";
inline constexpr const char* member_list = "member_list";
inline constexpr const char* history = "history";
inline constexpr const char* channel_name_field = core::channel_name_field;
inline constexpr const char* cancel_button = "cancel_button";
inline constexpr const char* create_button = "create_button";

}  // namespace client::view::widget_name
