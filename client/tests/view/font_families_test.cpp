#include "view/font_families.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <set>

namespace client::view {
namespace {

TEST(FontFamilies, AColourEmojiFontFollowsTheDefaultFamily) {
  struct Case {
    const char* family;
    std::set<QString> installed;
    QStringList families;
  } cases[] = {
      {"DejaVu Sans",
       {"DejaVu Sans", "Bitstream Vera Sans", "Noto Color Emoji", "Symbola"},
       {"Bitstream Vera Sans", "Noto Color Emoji", "DejaVu Sans"}},
      {"DejaVu Sans", {"DejaVu Sans", "Noto Color Emoji"}, {"DejaVu Sans", "Noto Color Emoji"}},
      {"DejaVu Sans", {"DejaVu Sans", "Bitstream Vera Sans", "Symbola"}, {"DejaVu Sans"}},
      {"Segoe UI", {"Segoe UI", "Segoe UI Emoji"}, {"Segoe UI", "Segoe UI Emoji"}},
      {"Cantarell",
       {"Cantarell", "Noto Color Emoji", "Segoe UI Emoji"},
       {"Cantarell", "Noto Color Emoji"}},
      {"Noto Color Emoji", {"Noto Color Emoji"}, {"Noto Color Emoji"}},
  };
  for (const auto& c : cases) {
    const auto installed = [&c](const QString& family) { return c.installed.count(family) > 0; };
    EXPECT_EQ(font_families(QString::fromLatin1(c.family), installed), c.families) << c.family;
  }
}

// The application's font draws emoji in colour where a colour emoji font is installed (a face
// that the default font has in one colour too, a skin tone, a flag), and a sequence as one
// picture: a skin tone, a flag and a family (in its font a grey picture) as wide as one face.
TEST(FontFamilies, EmojiAreDrawnInColourAndSequencesAsOne) {
  if (!QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji")) &&
      !QFontDatabase::hasFamily(QStringLiteral("Segoe UI Emoji"))) {
    GTEST_SKIP() << "no colour emoji font installed";
  }
  const QFontMetricsF metrics(QApplication::font());
  const qreal one = metrics.horizontalAdvance(QString::fromUtf8("\U0001F600"));
  struct Case {
    const char* text;
    bool coloured;
  } cases[] = {{"\U0001F600", true},
               {"\U0001F44D\U0001F3FD", true},
               {"\U0001F1F8\U0001F1EA", true},
               {"\U0001F468\u200D\U0001F469\u200D\U0001F467", false}};
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_NEAR(metrics.horizontalAdvance(text), one, 1) << c.text;
    if (!c.coloured) continue;
    QImage image(64, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setFont(QApplication::font());
      painter.setPen(Qt::black);
      painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    int coloured = 0;  // black on white is grey throughout; a colour picture is not
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (QColor(image.pixel(x, y)).hsvSaturation() > 80) ++coloured;
      }
    }
    EXPECT_GT(coloured, 20) << c.text;
  }
}

}  // namespace
}  // namespace client::view
