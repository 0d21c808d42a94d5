/*
 * Turns one key press into at most one message and keeps no state between events.
 */
#include "core/keyboard.hpp"

namespace client::core {

std::optional<Message> shortcut_for(const KeyEvent& event, bool captured) {
  if (captured || event.kind != KeyEvent::Kind::Press) return std::nullopt;
  if (event.key == KeyEvent::Key::Tab) {
    if (event.shift) return msg::FocusPrevious{};
    return msg::FocusNext{};
  }
  // Tab was handled above whatever else is held; the letters need Alt alone, so Alt+Shift+j gives
  // nothing.
  const bool only_alt = event.alt && !event.shift && !event.ctrl && !event.logo;
  if (event.key == KeyEvent::Key::Character && only_alt) {
    if (event.text == "j") return msg::NextChannel{};
    if (event.text == "k") return msg::PreviousChannel{};
  }
  return std::nullopt;
}

}  // namespace client::core
