#include "runtime/keyboard_filter.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace client::runtime {

bool is_tab(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

namespace {

// Whether the focused text input takes this key for itself: typing, Enter, editing keys.
bool captured_by_input(const QKeyEvent& e) {
  if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) return false;
  if (is_tab(e.key())) return false;
  const auto mods = e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods != Qt::NoModifier) return false;
  return true;
}

}  // namespace

KeyboardFilter::KeyboardFilter(OnKey on_key, QObject* parent)
    : QObject(parent), on_key_(std::move(on_key)) {}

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

  if (on_key_(*key, captured_by_input(*key))) return true;  // not also typed into the input
  return is_tab(key->key());                                // Qt must not move the focus itself
}

}  // namespace client::runtime
