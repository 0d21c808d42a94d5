#include "keyboard.hpp"

namespace client {

std::optional<ui::Message> shortcut_for(const KeyEvent& event, bool captured) {
  if (captured || event.kind != KeyEvent::Kind::Press) return std::nullopt;
  if (event.key == KeyEvent::Key::Tab) {
    if (event.shift) return ui::msg::FocusPrevious{};
    return ui::msg::FocusNext{};
  }
  const bool only_alt = event.alt && !event.shift && !event.ctrl && !event.logo;
  if (event.key == KeyEvent::Key::Character && only_alt) {
    if (event.text == "j") return ui::msg::NextChannel{};
    if (event.text == "k") return ui::msg::PreviousChannel{};
  }
  return std::nullopt;
}

}  // namespace client
