#pragma once

#include <QStyledItemDelegate>

namespace client::view {

// Height of every name entry of a side list, marked or not: one line of default text (line
// height 1.3) and a button's padding above and below.
int side_entry_height();
// Height of the "+" entry: one line of text of size 20 and no padding.
int add_entry_height();

// Paints a side-list entry with the look of a button: the style's button (standard, or
// action-less when the entry is not enabled), the current channel's solid grey with black
// text, or the "+" at size 20. A name starts at the left padding, as a button's content does;
// the "+" alone is centred. A name wider than the entry is elided with "…", so the list keeps
// its width whatever the names are, and then shows its whole text as a tooltip.
class ButtonDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace client::view
