#pragma once

#include <optional>
#include <string>

#include "core/message.hpp"

namespace client::core {

// A window input event as far as the shortcuts care about it, free of any toolkit type.
struct KeyEvent {
  enum class Kind { Press, Release, Other };  // Other: mouse, window, modifiers alone, ...
  enum class Key { Tab, Character, Other };
  Kind kind = Kind::Other;
  Key key = Key::Other;
  std::string text;  // the character text of a Character key
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool logo = false;
};

// The shortcut filter: Tab and Shift+Tab move the focus, Alt+j and Alt+k step through the
// channels. Events a widget already captured, releases and every other key give nothing.
std::optional<Message> shortcut_for(const KeyEvent& event, bool captured);

}  // namespace client::core
