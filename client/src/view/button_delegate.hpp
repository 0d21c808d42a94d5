#pragma once

#include <QStyledItemDelegate>

namespace client::view {

// Height of every side-list entry, marked or not, the "+" too: one line of default text
// (line height 1.3) and a padding of 5 above and below.
int side_entry_height();

// Paints a side-list entry with the look of a button: the style's button (standard, or
// action-less when the entry is not enabled), the current channel's solid grey with black
// text, or the "+" at size 20. A name wider than the entry is elided with "…", so the list
// keeps its width whatever the names are.
class ButtonDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace client::view
