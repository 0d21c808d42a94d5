#include "message_painter.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "message_text.hpp"
#include "theme.hpp"
#include "widgets.hpp"

namespace client::ui {
namespace {

constexpr int padding_x = 12;
constexpr int padding_y = 8;
constexpr int column_spacing = 4;
constexpr int header_spacing = 10;
constexpr int picture_spacing = 8;
constexpr qreal corner_radius = 8;

qreal line_height(const QFont& font) {
  return 1.3 * font.pixelSize();
}

// Lays the text out in lines of `width` at the 1.3 line height; returns the height used.
int lay_out(QTextLayout& layout, int width, qreal step) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout.endLayout();
  return static_cast<int>(std::ceil(y));
}

// QTextLayout breaks lines only at U+2028: every mandatory break of the text (CR LF, LF, CR,
// NEL, VT, FF, U+2029) becomes one, so each starts a new line and an empty line stays.
QString with_line_breaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  for (const char16_t c : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2029'}) {
    text.replace(QChar(c), QChar::LineSeparator);
  }
  return text;
}

}  // namespace

MessagePainter::MessagePainter()
    : author_font_(theme::font(15)), time_font_(theme::font(12)), body_font_(theme::font(15)) {}

MessagePainter::Parts MessagePainter::parts(const ChatMessage& message, const ImageCache& images,
                                            PictureCache& pictures,
                                            std::optional<qreal> device_pixel_ratio) const {
  Parts p{to_qt(message.user.name),
          to_qt(time_text(message.timestamp)),
          with_line_breaks(to_qt(message_body(message.content))),
          {},
          0};
  for (const auto address : image_addresses(message.content)) {
    const auto it = images.find(address);
    const bool cached = it != images.end();
    PictureCache::Picture picture{};
    if (!device_pixel_ratio) {
      picture.size = cached ? pictures.size(it->second) : pictures.placeholder_size();
    } else if (cached) {
      picture = pictures.picture(it->second, *device_pixel_ratio);
    } else {
      picture = pictures.placeholder(*device_pixel_ratio);
    }
    const int box = cached ? picture_width : placeholder_width;
    p.pictures.push_back({picture.image, box, picture.size});
    p.picture_row_height = std::max(p.picture_row_height, p.pictures.back().size.height());
  }
  return p;
}

int MessagePainter::body_height(const QString& body, int width) const {
  QTextLayout layout(body, body_font_);
  return lay_out(layout, width, line_height(body_font_));
}

int MessagePainter::height(const ChatMessage& message, int width, const ImageCache& images,
                           PictureCache& pictures) const {
  const Parts p = parts(message, images, pictures, std::nullopt);
  const int inner = std::max(1, width - 2 * padding_x);
  int h = padding_y + static_cast<int>(std::ceil(line_height(author_font_)));
  if (!p.body.isEmpty()) h += column_spacing + body_height(p.body, inner);
  if (!p.pictures.empty()) h += column_spacing + p.picture_row_height;
  return h + padding_y;
}

void MessagePainter::paint(QPainter& painter, const QRect& box, const ChatMessage& message,
                           const ImageCache& images, PictureCache& pictures) const {
  const Parts p = parts(message, images, pictures, painter.device()->devicePixelRatioF());
  const int inner = std::max(1, box.width() - 2 * padding_x);
  const int left = box.left() + padding_x;
  int y = box.top() + padding_y;

  // Header: author and time, centred on one line. The time keeps its room; a long author name
  // gives way with an ellipsis.
  const int header = static_cast<int>(std::ceil(line_height(author_font_)));
  const int time_width = QFontMetrics(time_font_).horizontalAdvance(p.time);
  const QString author =
      QFontMetrics(author_font_)
          .elidedText(p.author, Qt::ElideRight, std::max(0, inner - header_spacing - time_width));
  painter.setFont(author_font_);
  painter.setPen(theme::author);
  const QRect author_rect(left, y, inner, header);
  QRect used;
  painter.drawText(author_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, author,
                   &used);
  painter.setFont(time_font_);
  painter.setPen(theme::time);
  const int time_left = (author.isEmpty() ? left : used.right() + 1) + header_spacing;
  painter.drawText(QRect(time_left, y, std::max(0, left + inner - time_left), header),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, p.time);
  y += header;

  if (!p.body.isEmpty()) {
    y += column_spacing;
    QTextLayout layout(p.body, body_font_);
    const int body_top = y;
    painter.setPen(theme::text);
    y += lay_out(layout, inner, line_height(body_font_));
    layout.draw(&painter, QPointF(left, body_top));
  }

  if (!p.pictures.empty()) {
    y += column_spacing;
    int x = left;
    for (const auto& picture : p.pictures) {
      if (picture.image && !picture.size.isEmpty() && x < box.right()) {
        QRectF target(x + (picture.box_width - picture.size.width()) / 2.0, y, picture.size.width(),
                      picture.size.height());
        QPainterPath rounded;
        rounded.addRoundedRect(target, corner_radius, corner_radius);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.drawImage(target, *picture.image);
        painter.restore();
      }
      x += picture.box_width + picture_spacing;
    }
  }
}

}  // namespace client::ui
