#include "view/box_style.hpp"

#include <QApplication>
#include <QFontInfo>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "view/theme.hpp"

namespace client::view {
namespace {

constexpr int input_padding = 5;
// QLineEdit draws its text 2 px inside the contents rectangle the style gives it.
constexpr int line_edit_own_margin = 2;

// One line of the widget's text, in whole pixels.
int line_height(const QWidget* widget) {
  const QFont font = widget ? widget->font() : QApplication::font();
  return theme::whole_line_height(QFontInfo(font).pixelSize());
}

}  // namespace

BoxStyle::BoxStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QSize BoxStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                 const QSize& contents, const QWidget* widget) const {
  if (!option) return QProxyStyle::sizeFromContents(type, option, contents, widget);
  switch (type) {
    case CT_PushButton:
      return {contents.width() + 2 * button_padding_x,
              std::max(contents.height(), line_height(widget)) + 2 * button_padding_y};
    case CT_LineEdit: return {contents.width(), line_height(widget) + 2 * input_padding};
    default: return QProxyStyle::sizeFromContents(type, option, contents, widget);
  }
}

QRect BoxStyle::subElementRect(SubElement element, const QStyleOption* option,
                               const QWidget* widget) const {
  if (element == SE_LineEditContents && option) {
    // The text starts 5 in; vertically QLineEdit centres it.
    const int inset = input_padding - line_edit_own_margin;
    return option->rect.adjusted(inset, 0, -inset, 0);
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

}  // namespace client::view
