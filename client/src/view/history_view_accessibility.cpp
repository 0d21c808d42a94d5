/*
 * Gives a row's message and its viewport box, both empty past the last row.
 */
#include "view/history_view.hpp"

#include <algorithm>
#include <climits>

namespace client::view {

// What assistive technology reads of the rows (see history_accessible.hpp).

std::optional<core::ChatMessageRef> HistoryView::message_at(std::size_t row) const {
  if (!messages_ || row >= heights_.size()) return std::nullopt;
  return messages_->at_arrival(heights_.key(row));
}

QRect HistoryView::row_rect(std::size_t row) const {
  if (row >= heights_.size()) return {};
  // A row far from sight can lie beyond int's range; half of it leaves room to add the height
  // without overflow.
  const qint64 y = std::clamp<qint64>(heights_.top(row) - content_top(), INT_MIN / 2, INT_MAX / 2);
  return {0, static_cast<int>(y), width_, heights_.height(row)};
}

}  // namespace client::view
