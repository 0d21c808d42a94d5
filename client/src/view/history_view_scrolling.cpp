#include "view/history_view.hpp"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

namespace client::view {

// Scrolling by the wheel and by the middle button (press and move).

// In pixels of the content, whatever the bar's scale.
void HistoryView::wheelEvent(QWheelEvent* event) {
  const int pixels =
      event->pixelDelta().isNull()
          ? event->angleDelta().y() * QApplication::wheelScrollLines() * wheel_step / 120
          : event->pixelDelta().y();
  if (pixels == 0) {
    event->ignore();
    return;
  }
  scroll_to(content_top() - pixels);
  event->accept();
}

// While the middle button's scrolling is on: the further the pointer from where it was
// pressed, the faster.
void HistoryView::autoscroll_step() {
  const int distance = mapFromGlobal(QCursor::pos()).y() - autoscroll_origin_.y();
  if (std::abs(distance) > 4) scroll_to(content_top() + distance / 4);
}

void HistoryView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // Press and move to scroll; a second press (or a release after moving) stops.
    if (autoscroll_.isActive()) {
      autoscroll_.stop();
    } else {
      autoscroll_origin_ = event->position().toPoint();
      autoscroll_.start();
    }
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void HistoryView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton &&
      (event->position().toPoint() - autoscroll_origin_).manhattanLength() > 8) {
    autoscroll_.stop();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

}  // namespace client::view
