#include "view/history_view.hpp"

#include <QHelpEvent>
#include <QToolTip>

namespace client::view {

// An elided author shows the whole name as a tooltip (over the author's line).
bool HistoryView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip || !messages_ || heights_.empty())
    return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const auto [first, end] = rows_in_sight();
  for (std::size_t row = first; row < end; ++row) {
    const QRect box = row_rect(row);
    if (!box.contains(help->pos())) continue;
    const auto& layout = layout_of(row);
    if (layout.author_elided && help->pos().y() < box.top() + layout.header_bottom) {
      QToolTip::showText(help->globalPos(), layout.whole_author, viewport());
      return true;
    }
    break;
  }
  QToolTip::hideText();
  return true;
}

}  // namespace client::view
