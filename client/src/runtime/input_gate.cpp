#include "runtime/input_gate.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace client::runtime {

InputGate::InputGate(std::function<bool()> behind, std::function<void()> catch_up, QObject* parent)
    : QObject(parent), behind_(std::move(behind)), catch_up_(std::move(catch_up)) {}

bool is_user_input(int type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop: return true;
    default: return false;
  }
}

namespace {

bool is_keyboard(int type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
         type == QEvent::ShortcutOverride || type == QEvent::InputMethod;
}

}  // namespace

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
  // The cheap test first: between two renders of a quiet model nothing happens here.
  if (!is_user_input(event->type()) || !behind_()) return false;
  // Most events pass the window first, before Qt picks the widget under the pointer or with
  // the focus: brought in line there, Qt picks from the new screen.
  catch_up_();
  // An event sent straight to a widget was aimed before the render: when that widget has left
  // the screen or lost the focus meanwhile, the event goes nowhere, as if it had come after.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  if (!widget->isVisible()) return true;
  return is_keyboard(event->type()) && widget != QApplication::focusWidget();
}

}  // namespace client::runtime
