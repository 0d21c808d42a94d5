#pragma once

#include <QProxyStyle>

namespace client::view {

// A button's padding around its label; the side lists' entries, drawn as buttons, keep it too.
inline constexpr int button_padding_x = 10;
inline constexpr int button_padding_y = 5;

// Fusion's look with the screens' box model: a text input is one line of text (line height
// 1.3 times the text size) with a padding of 5 on every side, 31 high at the default size; a
// button shrinks to its label with the button padding around it, with no minimum width.
class BoxStyle : public QProxyStyle {
 public:
  BoxStyle();

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
};

}  // namespace client::view
