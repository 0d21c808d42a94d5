#include "view/history_view.hpp"

#include <QCursor>
#include <QScrollBar>
#include <algorithm>

#include "view/history_accessible.hpp"

namespace client::view {

// Where the viewport stands: kept as the distance from the end, and held in place while
// estimates become measures.

ScrollMapping HistoryView::mapping() const {
  return ScrollMapping(content_height() - viewport()->height());
}

qint64 HistoryView::content_top() const {
  const auto map = mapping();
  return std::clamp<qint64>(map.maximum() - from_end_, 0, map.maximum());
}

// Puts the scroll bar where the remembered distance from the end says.
void HistoryView::apply_anchor() {
  const auto map = mapping();
  from_end_ = std::clamp<qint64>(from_end_, 0, map.maximum());
  adjusting_ = true;
  auto* bar = verticalScrollBar();
  bar->setRange(0, map.bar_maximum());
  bar->setPageStep(map.bar_step(viewport()->height()));
  bar->setSingleStep(map.bar_step(wheel_step));
  bar->setValue(map.to_bar(content_top()));
  adjusting_ = false;
}

// Scrolls so that the viewport's top stands at `top` (clamped), then measures what came into
// sight.
void HistoryView::scroll_to(qint64 top) {
  const auto map = mapping();
  from_end_ = map.maximum() - std::clamp<qint64>(top, 0, map.maximum());
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
  viewport()->update();
}

// Which point of the content stays in place while the rows in sight are measured: the end
// when the view is at the end, the first message when it is at the top, else the row under
// the pointer (or at the top edge), so that dragging, the wheel and paging land where aimed.
HistoryView::Anchor HistoryView::anchor() const {
  if (from_end_ == 0) return {Anchor::Kind::End};
  const qint64 top = content_top();
  if (top == 0) return {Anchor::Kind::Top};
  const QPoint pointer = mapFromGlobal(QCursor::pos());
  const int page = viewport()->height();
  const int y = rect().contains(pointer) ? std::clamp(pointer.y(), 0, std::max(0, page - 1)) : 0;
  const std::size_t row = heights_.row_at(top + y);
  return {Anchor::Kind::Row, row, heights_.top(row) - top};
}

void HistoryView::restore(const Anchor& anchor) {
  const auto map = mapping();
  switch (anchor.kind) {
    case Anchor::Kind::End: from_end_ = 0; break;
    case Anchor::Kind::Top: from_end_ = map.maximum(); break;
    case Anchor::Kind::Row:
      from_end_ = map.maximum() -
                  std::clamp<qint64>(heights_.top(anchor.row) - anchor.offset, 0, map.maximum());
      break;
  }
  apply_anchor();
}

// Measures the messages in sight that only have an estimate, keeping the anchor in place.
void HistoryView::measure_in_sight() {
  if (!messages_ || heights_.empty()) return;
  // Each pass measures at least one row; measured rows may shift others into sight.
  for (int round = 0; round < 64; ++round) {
    const Anchor kept = anchor();
    const qint64 top = content_top();
    const qint64 bottom = top + viewport()->height();
    bool changed = false;
    std::size_t i = heights_.row_at(top);
    for (qint64 y = heights_.top(i); i < heights_.size() && y < bottom; ++i) {
      if (heights_.measured(i)) {
        y += heights_.height(i);
      } else {
        y += measure(i);
        changed = true;
      }
    }
    if (!changed) return;
    restore(kept);
  }
}

}  // namespace client::view
