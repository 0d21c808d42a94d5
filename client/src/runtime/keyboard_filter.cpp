#include "keyboard_filter.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "keyboard.hpp"

namespace client::runtime {
namespace {

bool is_tab(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

KeyEvent to_key_event(const QKeyEvent& e) {
  KeyEvent k;
  k.kind = e.type() == QEvent::KeyPress ? KeyEvent::Kind::Press : KeyEvent::Kind::Release;
  const auto mods = e.modifiers();
  k.shift = mods.testFlag(Qt::ShiftModifier) || e.key() == Qt::Key_Backtab;
  k.ctrl = mods.testFlag(Qt::ControlModifier);
  k.alt = mods.testFlag(Qt::AltModifier);
  k.logo = mods.testFlag(Qt::MetaModifier);
  if (is_tab(e.key())) {
    k.key = KeyEvent::Key::Tab;
  } else if (!e.text().isEmpty() && e.text().at(0).isPrint()) {
    k.key = KeyEvent::Key::Character;
    k.text = e.text().toStdString();
  } else if (k.alt && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) {
    // Some platforms send Alt+letter without text: the letter as typed without Shift.
    k.key = KeyEvent::Key::Character;
    k.text = std::string(1, static_cast<char>('a' + (e.key() - Qt::Key_A)));
    if (k.shift) k.text[0] = static_cast<char>(k.text[0] - 'a' + 'A');
  }
  return k;
}

// Whether the focused text input takes this key for itself: typing, Enter, editing keys.
bool captured_by_input(const QKeyEvent& e) {
  if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
  if (is_tab(e.key())) return false;
  const auto mods = e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods != Qt::NoModifier) return false;
  return true;
}

}  // namespace

KeyboardFilter::KeyboardFilter(ui::Dispatch dispatch, QObject* parent)
    : QObject(parent), dispatch_(std::move(dispatch)) {}

bool KeyboardFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
      event->type() != QEvent::ShortcutOverride) {
    return false;
  }
  // Qt hands a key event to the window object first and then to the focus widget, from which it
  // travels up to the window widget: look at it once, at the focus widget.
  if (!watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  QObject* first = QApplication::focusWidget();
  if (!first) first = QApplication::activeWindow();
  if (!first) {
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
      first = widget;
    }
  }
  if (watched != first) return is_tab(key->key());
  if (event->type() == QEvent::ShortcutOverride) return false;

  if (auto message = shortcut_for(to_key_event(*key), captured_by_input(*key))) {
    dispatch_(std::move(*message));
    return true;  // a shortcut is not also typed into the focused input
  }
  return is_tab(key->key());  // Qt must not move the focus itself
}

}  // namespace client::runtime
