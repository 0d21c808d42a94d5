/*
 * Sets the application-wide look: apply() installs the style, the palette, the scroll bar style
 * sheet and the default font. font() starts from the application's font, so it has the families
 * chosen here only once apply() has run.
 */
#include "view/theme.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>

#include "view/box_style.hpp"
#include "view/font_families.hpp"

namespace client::view::theme {

QFont font(int pixel_size) {
  QFont f = QApplication::font();
  // Changes only this copy; the application's font keeps its size.
  f.setPixelSize(pixel_size);
  return f;
}

void apply(QApplication& app) {
  // Fusion draws the same everywhere and follows the palette fully; the box style gives its
  // inputs and buttons the screens' paddings.
  app.setStyle(new BoxStyle);

  QPalette p;
  // lighter(125) multiplies the colour's brightness by 1.25, so the background's 49 becomes about
  // 61; the larger factor below lifts buttons further from the window.
  const QColor field = background.lighter(125);
  const QColor button = background.lighter(140);
  const QColor muted = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, field);
  p.setColor(QPalette::AlternateBase, background);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::PlaceholderText, muted);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, warning);
  p.setColor(QPalette::Highlight, primary);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, primary);
  p.setColor(QPalette::ToolTipBase, background);
  p.setColor(QPalette::ToolTipText, text);
  // The calls above name no colour group and so set all of them, disabled included. These
  // overrides must come after them, or the muted colours would be replaced.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, muted);
  }
  p.setColor(QPalette::Disabled, QPalette::Button, background.lighter(115));
  app.setPalette(p);

  // Scrollbars: vertical, 10 wide, no margin, no arrow buttons.
  app.setStyleSheet(
      QStringLiteral(
          "QScrollBar:vertical { width: 10px; margin: 0; background: transparent; border: none; }"
          "QScrollBar::handle:vertical { background: %1; border-radius: 5px; min-height: 24px; }"
          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; "
          "}"
          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(background.lighter(180).name()));

  QFont f = app.font();
  f.setPixelSize(default_text_size);
  // QFontInfo gives the family the system really matched, which can differ from the one requested.
  // The callback reports whether a family is installed.
  f.setFamilies(font_families(QFontInfo(f).family(), [](const QString& family) {
    return QFontDatabase::hasFamily(family);
  }));
  app.setFont(f);
}

}  // namespace client::view::theme
