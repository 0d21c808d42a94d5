/*
 * Draws side-list entries as buttons and sizes them, and shows a tooltip for names that do not
 * fit. The model's roles say whether an entry is the "+" or marked, and so pick the font, the room
 * for the text and the background. Painting and the tooltip both take that room from text_room, so
 * they agree on when a name is too wide.
 */
#include "view/button_delegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include "view/box_style.hpp"
#include "view/side_list_model.hpp"
#include "view/theme.hpp"

namespace client::view {
namespace {

constexpr int add_text_size = 20;

// Where an entry's text goes: inside the padding for a name, the whole box for the "+".
QRect text_room(const QRect& box, bool add) {
  const int inset = add ? 0 : button_padding_x;
  return box.adjusted(inset, 0, -inset, 0);
}

}  // namespace

int side_entry_height() {
  return theme::whole_line_height(theme::default_text_size) + 2 * button_padding_y;
}

int add_entry_height() {
  return theme::whole_line_height(add_text_size);
}

void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QRect box = option.rect;
  const bool add = index.data(SideListModel::AddRole).toBool();
  const bool marked = index.data(SideListModel::MarkedRole).toBool();
  const bool enabled = option.state & QStyle::State_Enabled;
  // An option without a widget falls back to the application's style.
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();

  // The view's painter goes on to other entries, so the font and pen set here are undone at the
  // end.
  painter->save();
  QColor text_colour;
  if (marked) {
    painter->fillRect(box, theme::selected_channel);  // no border, whatever the state
    text_colour = Qt::black;
  } else {
    QStyleOptionButton button;
    button.rect = box;
    button.palette = option.palette;
    // Only enabled and hover pass through, so selection or focus in the view leaves the button's
    // look alone.
    button.state = option.state & (QStyle::State_Enabled | QStyle::State_MouseOver);
    if (!enabled) button.palette.setCurrentColorGroup(QPalette::Disabled);
    style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, option.widget);
    text_colour =
        option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
  }
  const QFont font = add ? theme::font(add_text_size) : theme::font();
  const QRect room = text_room(box, add);
  // An entry 120 wide leaves 100 for a name, after 10 on each side.
  const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, room.width());
  painter->setFont(font);
  painter->setPen(text_colour);
  const auto alignment = add ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  // TextSingleLine keeps a name with a line break in it on one line.
  painter->drawText(room, alignment | Qt::TextSingleLine, text);
  painter->restore();
}

// Width 0, so that no name asks for more room than the list has.
QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  return {0,
          index.data(SideListModel::AddRole).toBool() ? add_entry_height() : side_entry_height()};
}

bool ButtonDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  const bool add = index.data(SideListModel::AddRole).toBool();
  const int room = text_room(option.rect, add).width();
  if (!add && QFontMetrics(theme::font()).horizontalAdvance(text) > room) {
    QToolTip::showText(event->globalPos(), text, view);
  } else {
    // Clears a tooltip still up from another entry.
    QToolTip::hideText();
  }
  return true;
}

}  // namespace client::view
