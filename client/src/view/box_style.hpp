#pragma once

#include <QProxyStyle>

namespace client::view {

// Fusion's look with the screens' box model: a text input is one line of text (line height
// 1.3 times the text size) with a padding of 5 on every side, 31 high at the default size; a
// button shrinks to its label with a padding of 10 left and right and 5 above and below, with
// no minimum width.
class BoxStyle : public QProxyStyle {
 public:
  BoxStyle();

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
};

}  // namespace client::view
