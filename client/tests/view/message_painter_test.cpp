#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "support/sample_pictures.hpp"
#include "view/message_painter.hpp"
#include "view/theme.hpp"

namespace client::view {
namespace {

using testing::chat_message;
using testing::png;

class MessagePainterTest : public ::testing::Test {
 protected:
  // The message's height at `width`, padding included.
  int height(const std::string& content, int width = 600) {
    return painter.lay_out(chat_message({.content = content}), width, images, pictures)->height;
  }

  // Lays the message out at the box's width and draws it there.
  void paint_into(QPainter& p, const QRect& box, const core::ChatMessage& message) {
    painter.paint(p, box, *painter.lay_out(message, box.width(), images, pictures), pictures);
  }

  // Paints the message on black.
  QImage paint(const core::ChatMessage& message, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    paint_into(p, QRect(0, 0, width, height), message);
    return image;
  }

  MessagePainter painter;
  core::ImageCache::Map images;
  PictureCache pictures;
};

// The header alone is 8 + 19.5 (1.3 x 15) + 8; a body adds the spacing 4 and 19.5 per line. The
// sum is rounded up once: a message of one line is 59 high, not 60.
int with_body_lines(int lines) {
  return static_cast<int>(std::ceil(8 + 19.5 + 4 + lines * 19.5 + 8));
}

TEST_F(MessagePainterTest, EachLineBreakStartsALineAndEmptyLinesStay) {
  const struct {
    const char* content;
    int lines;
  } cases[] = {
      {"line one", 1},  // 59
      {"line one\nline two", 2},
      {"line one\nline two\n\nline four", 4},  // the empty line stays
      {"one\r\ntwo", 2},                       // CR LF is one break
      {"one\rtwo\u2029three", 3},
      {"\n\n  one  \n\n", 1},  // breaks at both ends are trimmed with the other white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(height(c.content), with_body_lines(c.lines)) << c.content;
  }
  EXPECT_EQ(height("line one"), 59);  // 8 + 19.5 + 4 + 19.5 + 8
}

TEST_F(MessagePainterTest, LineBreaksGiveMoreLinesThanTheSameTextWithoutThem) {
  EXPECT_EQ(height("line one line two  line four"), with_body_lines(1));
  EXPECT_GT(height("line one\nline two\n\nline four"), height("line one line two  line four"));
  // Wrapping still applies inside each line.
  const std::string long_line(200, 'w');
  EXPECT_GT(height(long_line + "\nshort", 300), height(long_line, 300) + 15);
}

// Counts pixels in the time's grey (red, green and blue equal, not black) and in the author's
// blue (blue well above red).
struct Inks {
  int grey = 0;
  int blue = 0;
};
Inks inks(const QImage& image) {
  Inks found;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 40 && std::abs(c.red() - c.blue()) < 6) ++found.grey;
      if (c.blue() > c.red() + 40) ++found.blue;
    }
  }
  return found;
}

// A long author's name wraps at word boundaries in the room beside the time: every word is
// drawn, each extra line adds its 19.5, and the whole time stays in sight.
TEST_F(MessagePainterTest, ALongAuthorWrapsAtWordBoundariesBesideTheTime) {
  std::string author;
  for (int i = 0; i < 40; ++i)
    author += "word" + std::to_string(i) + " ";
  author += "end";
  const auto message = chat_message({.content = "", .author = author});
  const auto laid_out = painter.lay_out(message, 400, images, pictures);
  const QTextLayout& name = laid_out->author;
  EXPECT_EQ(name.text(), QString::fromStdString(author));  // nothing cut
  ASSERT_GT(name.lineCount(), 3);
  for (int i = 1; i < name.lineCount(); ++i) {
    const int start = name.lineAt(i).textStart();
    EXPECT_EQ(name.text()[start - 1], u' ') << "line " << i << " starts inside a word";
  }
  EXPECT_EQ(laid_out->height, static_cast<int>(std::ceil(8 + name.lineCount() * 19.5 + 8)));

  const Inks short_name = inks(paint(chat_message({.content = ""}), 400, 36));
  const Inks long_name = inks(paint(message, 400, laid_out->height));
  ASSERT_GT(short_name.grey, 50);
  EXPECT_GT(long_name.grey, short_name.grey * 3 / 4);  // the whole time is there
  EXPECT_GT(long_name.blue, short_name.blue * 20);     // and the whole name

  // A name without spaces breaks where it must, and still leaves the time its room.
  const auto one_word = painter.lay_out(
      chat_message({.content = "", .author = std::string(200, 'W')}), 400, images, pictures);
  EXPECT_GT(one_word->author.lineCount(), 1);
  EXPECT_LE(
      one_word->author_width,
      400 - 2 * 12 - 10 - QFontMetrics(theme::font(12)).horizontalAdvance("2024.01.01 kl 12") + 1);
}

// Pixels of the rows from `top` down.
int differing_pixels(const QImage& a, const QImage& b, int top) {
  int differ = 0;
  for (int y = top; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      differ += a.pixel(x, y) != b.pixel(x, y);
  return differ;
}

// What a line opens or sets (an override, an embedding, an isolate, its own direction) never
// reaches the next: the second line is drawn pixel for pixel as after a plain first line.
TEST_F(MessagePainterTest, NothingOpenedOnOneLineReachesTheNext) {
  const std::string second = "second line: pay 100 to account 12345!";
  const struct {
    const char* name;
    std::string first;  // then a break and `second`
    std::string plain_first;
  } cases[] = {
      {"right-to-left override at the end", "first line\u202E\n", "first line\n"},
      {"right-to-left embedding", "first \u202Bline\n", "first line\n"},
      {"right-to-left isolate left open", "first line\u2067\n", "first line\n"},
      {"an end of isolate, then an override", "first line\u2069\u202E\n", "first line\n"},
      {"override, CR LF", "first line\u202E\r\n", "first line\r\n"},
      {"override, paragraph separator", "first line\u202E\u2029", "first line\u2029"},
      {"a right-to-left first line", "שלום עולם\n", "first line\n"},
  };
  const int width = 600;
  const int height = with_body_lines(2);
  const int second_line_top = static_cast<int>(8 + 19.5 + 4 + 19.5);
  for (const auto& c : cases) {
    const QImage drawn = paint(chat_message({.content = c.first + second}), width, height);
    const QImage plain = paint(chat_message({.content = c.plain_first + second}), width, height);
    ASSERT_GT(differing_pixels(plain, QImage(width, height, QImage::Format_RGB32), second_line_top),
              0);
    EXPECT_EQ(differing_pixels(drawn, plain, second_line_top), 0) << c.name;
  }
}

// An author whose name reverses itself into another's is drawn as what it is.
TEST_F(MessagePainterTest, AnAuthorCannotPassForAnother) {
  const QImage alice = paint(chat_message({.content = "", .author = "alice"}), 400, 36);
  const QImage imitation = paint(chat_message({.content = "", .author = "\u202Eecila"}), 400, 36);
  EXPECT_GT(differing_pixels(alice, imitation, 0), 100);
  EXPECT_EQ(painter.lay_out(chat_message({.author = "\u202Eecila"}), 400, images, pictures)
                ->author.text(),
            R"(\u{202e}ecila)");
}

// Whatever the size of a text, only its start is laid out: the body up to a bound, then "…"
// (tags past the bound are not looked at), the author likewise; short texts stay whole.
TEST_F(MessagePainterTest, HugeTextsAreLaidOutFromTheirStartOnly) {
  const auto huge =
      painter.lay_out(chat_message({.content = std::string(3'000'000, 'w') + " <image:x>",
                                    .author = std::string(5'000'000, 'a')}),
                      600, images, pictures);
  ASSERT_TRUE(huge->body);
  const QString body = huge->body->text();
  EXPECT_LE(body.size(), static_cast<qsizetype>(MessagePainter::shown_content_bytes) + 1);
  EXPECT_TRUE(body.endsWith(QChar(0x2026)));
  EXPECT_TRUE(huge->addresses.empty());
  EXPECT_LE(huge->author.text().size(), static_cast<qsizetype>(core::name_bytes_shown) + 1);

  const auto small =
      painter.lay_out(chat_message({.content = "short <image:y>"}), 600, images, pictures);
  ASSERT_TRUE(small->body);
  EXPECT_EQ(small->body->text(), "short");
  EXPECT_EQ(small->addresses, std::vector<std::string>{"y"});
  EXPECT_EQ(small->author.text(), "ann");
}

TEST_F(MessagePainterTest, PicturesAreDecodedForThePaintersDeviceAndDrawnAtLogicalSize) {
  images.emplace("http://x/p.png", png(800, 400));
  const auto message = chat_message({.content = "<image:http://x/p.png>"});
  int decoded = 0;
  pictures.on_decoded([&] { ++decoded; });
  QImage device(600 * 2, 200 * 2, QImage::Format_RGB32);
  device.setDevicePixelRatio(2);
  const auto paint_on_device = [&] {
    device.fill(Qt::black);
    QPainter p(&device);
    paint_into(p, QRect(0, 0, 600, 200), message);
  };
  paint_on_device();  // starts the decoding
  ASSERT_TRUE(QTest::qWaitFor([&] { return decoded > 0; }, 10'000));
  // Decoded at 400 device pixels for the painter's ratio of 2: asking for ratio 2 finds it.
  const auto picture = pictures.picture(images.at("http://x/p.png"), 2);
  ASSERT_NE(picture.image, nullptr);
  EXPECT_EQ(picture.image->size(), QSize(400, 200));
  EXPECT_EQ(picture.size, QSize(200, 100));

  // Drawn 200 x 100 logical from (12, 32): 400 x 200 device pixels, not more.
  paint_on_device();
  const auto red = [&](int x, int y) { return device.pixelColor(x * 2, y * 2).red() > 200; };
  EXPECT_TRUE(red(12 + 100, 32 + 50));
  EXPECT_TRUE(red(12 + 199, 32 + 50));
  EXPECT_FALSE(red(12 + 201, 32 + 50));
  EXPECT_FALSE(red(12 + 100, 32 + 101));
}

}  // namespace
}  // namespace client::view
