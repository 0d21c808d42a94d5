/*
 * Fits one content widget edge to edge into a top-level window, then sizes, centres, focuses and
 * shows it.
 */
#include "runtime/toolkit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace client::runtime {

void show_main_window(QWidget& window, QWidget& content, const QString& title, QSize size) {
  window.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&content);
  window.resize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Without a primary screen the position stays untouched; move() takes the frame's corner, so
    // the frame is what gets centred.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  content.setFocus(Qt::OtherFocusReason);  // no input is focused until a task says so
  window.show();
  window.activateWindow();
}

}  // namespace client::runtime
