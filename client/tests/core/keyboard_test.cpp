/*
 * Checks which key events become focus or channel messages. Each case builds an event, passes it
 * to shortcut_for with the captured flag, and reduces the result to an Expect value that can be
 * compared and printed.
 */
#include <gtest/gtest.h>

#include "core/keyboard.hpp"

namespace client::core {
namespace {

enum class Expect { Nothing, FocusNext, FocusPrevious, NextChannel, PreviousChannel };

// No message and a message of any other type both give Nothing.
Expect classify(const std::optional<Message>& m) {
  if (!m) return Expect::Nothing;
  if (std::holds_alternative<msg::FocusNext>(*m)) return Expect::FocusNext;
  if (std::holds_alternative<msg::FocusPrevious>(*m)) return Expect::FocusPrevious;
  if (std::holds_alternative<msg::NextChannel>(*m)) return Expect::NextChannel;
  if (std::holds_alternative<msg::PreviousChannel>(*m)) return Expect::PreviousChannel;
  return Expect::Nothing;
}

// The modifier flags keep their defaults; the lambda named with sets them.
KeyEvent press(KeyEvent::Key key, std::string text = {}) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::Press;
  e.key = key;
  e.text = std::move(text);
  return e;
}

TEST(Shortcuts, FilterTable) {
  using K = KeyEvent::Key;
  const auto tab = press(K::Tab);
  const auto j = press(K::Character, "j");
  const auto k = press(K::Character, "k");
  // The event is taken by value, so tab, j and k stay unmodified and serve several cases.
  const auto with = [](KeyEvent e, bool shift, bool ctrl, bool alt, bool logo = false) {
    e.shift = shift, e.ctrl = ctrl, e.alt = alt, e.logo = logo;
    return e;
  };
  // This is Alt+j in all but the kind, so only the release can be why it gives nothing.
  auto release = with(j, false, false, true);
  release.kind = KeyEvent::Kind::Release;
  auto tab_release = tab;
  tab_release.kind = KeyEvent::Kind::Release;

  // For Tab only Shift decides the direction, and the other modifiers are ignored. The letters
  // need Alt and no other modifier, and the text must be exactly "j" or "k", so "J" and "jj" do
  // nothing. A captured event gives nothing, whatever the key.
  const struct {
    const char* name;
    KeyEvent event;
    bool captured;
    Expect expected;
  } cases[] = {
      {"Tab", tab, false, Expect::FocusNext},
      {"Shift+Tab", with(tab, true, false, false), false, Expect::FocusPrevious},
      {"Ctrl+Tab", with(tab, false, true, false), false, Expect::FocusNext},
      {"Shift+Ctrl+Tab", with(tab, true, true, false), false, Expect::FocusPrevious},
      {"Alt+Logo+Tab", with(tab, false, false, true, true), false, Expect::FocusNext},
      {"Alt+j", with(j, false, false, true), false, Expect::NextChannel},
      {"Alt+k", with(k, false, false, true), false, Expect::PreviousChannel},
      {"Alt+Shift+j", with(j, true, false, true), false, Expect::Nothing},
      {"Ctrl+Alt+j", with(j, false, true, true), false, Expect::Nothing},
      {"Alt+Logo+j", with(j, false, false, true, true), false, Expect::Nothing},
      {"plain j", j, false, Expect::Nothing},
      {"Alt+J uppercase", with(press(K::Character, "J"), false, false, true), false,
       Expect::Nothing},
      {"Alt+jj longer text", with(press(K::Character, "jj"), false, false, true), false,
       Expect::Nothing},
      {"Alt+x", with(press(K::Character, "x"), false, false, true), false, Expect::Nothing},
      {"release of Alt+j", release, false, Expect::Nothing},
      {"release of Tab", tab_release, false, Expect::Nothing},
      {"captured Tab", tab, true, Expect::Nothing},
      {"captured Alt+j", with(j, false, false, true), true, Expect::Nothing},
      {"other key", with(press(K::Other), false, false, true), false, Expect::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify(shortcut_for(c.event, c.captured)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace client::core
