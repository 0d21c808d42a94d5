#include "view/button_delegate.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "view/side_list_model.hpp"
#include "view/theme.hpp"

namespace client::view {
namespace {

constexpr int padding_x = 10;
constexpr int padding_y = 5;

}  // namespace

int side_entry_height() {
  return theme::whole_line_height(theme::default_text_size) + 2 * padding_y;
}

void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QRect box = option.rect;
  const bool add = index.data(SideListModel::AddRole).toBool();
  const bool marked = index.data(SideListModel::MarkedRole).toBool();
  const bool enabled = option.state & QStyle::State_Enabled;
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();

  painter->save();
  QColor text_colour;
  if (marked) {
    painter->fillRect(box, theme::selected_channel);  // no border, whatever the state
    text_colour = Qt::black;
  } else {
    QStyleOptionButton button;
    button.rect = box;
    button.palette = option.palette;
    button.state = option.state & (QStyle::State_Enabled | QStyle::State_MouseOver);
    if (!enabled) button.palette.setCurrentColorGroup(QPalette::Disabled);
    style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, option.widget);
    text_colour =
        option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
  }
  const QFont font = add ? theme::font(20) : theme::font();
  const int inset = add ? 0 : padding_x;
  const QRect room = box.adjusted(inset, 0, -inset, 0);
  const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, room.width());
  painter->setFont(font);
  painter->setPen(text_colour);
  painter->drawText(room, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter->restore();
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {0, side_entry_height()};
}

}  // namespace client::view
