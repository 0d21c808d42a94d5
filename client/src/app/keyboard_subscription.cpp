/*
 * Translates Qt key events into core::KeyEvent and lets shortcut_for() decide which of them become
 * messages. A match is dispatched and reported as consumed; without one the filter's callback
 * returns false. The function returned by start_keyboard() shares ownership of the filter, which
 * Qt does not own, and must be called while the QApplication exists.
 */
#include "app/keyboard_subscription.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <memory>

#include "core/keyboard.hpp"
#include "runtime/keyboard_filter.hpp"

namespace client::app {
namespace {

core::KeyEvent to_key_event(const QKeyEvent& e) {
  core::KeyEvent k;
  k.kind =
      e.type() == QEvent::KeyPress ? core::KeyEvent::Kind::Press : core::KeyEvent::Kind::Release;
  const auto mods = e.modifiers();
  // Qt reports Shift+Tab as Key_Backtab, so that key alone counts as Shift.
  k.shift = mods.testFlag(Qt::ShiftModifier) || e.key() == Qt::Key_Backtab;
  k.ctrl = mods.testFlag(Qt::ControlModifier);
  k.alt = mods.testFlag(Qt::AltModifier);
  k.logo = mods.testFlag(Qt::MetaModifier);
  if (runtime::is_tab(e.key())) {
    k.key = core::KeyEvent::Key::Tab;
  } else if (!e.text().isEmpty() && e.text().at(0).isPrint()) {
    k.key = core::KeyEvent::Key::Character;
    k.text = e.text().toStdString();
  } else if (k.alt && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) {
    // Some platforms send Alt+letter without text: the letter as typed without Shift.
    k.key = core::KeyEvent::Key::Character;
    // Alt+C without text: 'a' + 2 gives 'c', and with Shift the next line turns it into 'C'.
    k.text = std::string(1, static_cast<char>('a' + (e.key() - Qt::Key_A)));
    if (k.shift) k.text[0] = static_cast<char>(k.text[0] - 'a' + 'A');
  }
  // A key that matched no branch, such as an arrow, keeps the default `key` and `text`.
  return k;
}

}  // namespace

std::function<void()> start_keyboard(runtime::Dispatch<core::Message> dispatch) {
  auto filter = std::make_shared<runtime::KeyboardFilter>(
      [dispatch = std::move(dispatch)](const QKeyEvent& event, bool captured_by_input) {
        auto message = shortcut_for(to_key_event(event), captured_by_input);
        if (!message) return false;
        dispatch(std::move(*message));
        return true;  // a shortcut is not also typed into the focused input
      });
  qApp->installEventFilter(filter.get());
  return [filter] { qApp->removeEventFilter(filter.get()); };
}

}  // namespace client::app
