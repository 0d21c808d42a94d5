/*
 * Measures a chat message once and then paints it from the stored result. lay_out shapes the
 * author and body text, takes the picture sizes and adds up the heights; paint walks down the box
 * with the same paddings and spacings, so a change to a vertical step in one must be made in the
 * other. Both take the PictureCache from the caller: lay_out asks it for sizes, paint for pixels.
 * The painter object itself holds just the three fonts.
 */
#include "view/message_painter.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "core/message_text.hpp"
#include "core/text.hpp"
#include "view/body_lines.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace client::view {
namespace {

constexpr int padding_x = 12;
constexpr qreal padding_y = 8;
constexpr qreal column_spacing = 4;
constexpr int header_spacing = 10;
constexpr int picture_spacing = 8;
constexpr qreal corner_radius = 8;

// Needs a font sized in pixels, since pixelSize() returns -1 for one sized in points. At a factor
// of 1.3, 15 px gives 19.5.
qreal line_height(const QFont& font) {
  return theme::line_height_factor * font.pixelSize();
}

// Lays the text out in lines of `width`, `step` apart; returns the height used.
qreal lay_out_lines(QTextLayout& layout, int width, qreal step,
                    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto) {
  QTextOption option;
  // Wraps between words, but breaks inside a word that is wider than the whole line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout.endLayout();
  return y;
}

}  // namespace

MessagePainter::MessagePainter()
    : author_font_(theme::font(15)), time_font_(theme::font(12)), body_font_(theme::font(15)) {}

std::shared_ptr<const MessagePainter::Layout> MessagePainter::lay_out(
    core::ChatMessageRef message, int width, const core::ImageCache::Map& images,
    PictureCache& pictures) const {
  auto layout = std::make_shared<Layout>();
  layout->width = width;
  // A width of 400 leaves 376 for content; widths of 24 or less would leave nothing, so the line
  // width is held at 1 or more.
  const int inner = std::max(1, width - 2 * padding_x);

  // Header: the time keeps its room; the author's name wraps in what is left.
  layout->time = to_qt(core::time_text(message.timestamp));
  const int time_width = QFontMetrics(time_font_).horizontalAdvance(layout->time);
  layout->author.setText(shown_name(message.user.name));
  layout->author.setFont(author_font_);
  layout->header_height = lay_out_lines(
      layout->author, std::max(1, inner - header_spacing - time_width), line_height(author_font_));
  // Finds the widest line as actually filled, not the room it was given, so that paint can put the
  // time right beside a short name.
  for (int i = 0; i < layout->author.lineCount(); ++i)
    layout->author_width =
        std::max(layout->author_width, layout->author.lineAt(i).naturalTextWidth());
  qreal h = padding_y + layout->header_height;
  // Just the stored value is rounded: with one author line h stays 27.5 while header_bottom
  // becomes 28.
  layout->header_bottom = static_cast<int>(std::ceil(h));

  // Only the start of a huge content is looked at: tags and body both come from it.
  const core::Shortened content = core::shorten(message.content, shown_content_bytes);
  const BodyLines body = body_lines(to_qt(core::message_body(content.kept).append(content.mark)));
  if (!body.text.isEmpty()) {
    // QTextLayout cannot be copied, so it is built in place inside the optional.
    layout->body.emplace(body.text, body_font_);
    // The ranges in body.added stay in the text but get a 1 px font, so they take up next to no
    // room. The formats must be set before the lines are laid out, because they change the widths
    // that wrapping depends on.
    if (!body.added.empty()) {
      QTextCharFormat unseen;
      QFont tiny = body_font_;
      tiny.setPixelSize(1);
      unseen.setFont(tiny);
      QList<QTextLayout::FormatRange> formats;
      formats.reserve(static_cast<qsizetype>(body.added.size()));
      for (const auto& [start, length] : body.added)
        formats.append({static_cast<int>(start), static_cast<int>(length), unseen});
      layout->body->setFormats(formats);
    }
    layout->body_height =
        lay_out_lines(*layout->body, inner, line_height(body_font_), body.direction);
    h += column_spacing + layout->body_height;
  }

  // Addresses, pictures and sizes grow together, one element each per round, because paint reads
  // all three with the same index. A picture not in the cache gets an empty handle, which paint
  // recognises by its null bytes.
  for (const auto address : core::image_addresses(content.kept)) {
    const auto it = images.find(address);
    const bool cached = it != images.end();
    layout->addresses.emplace_back(address);
    layout->pictures.push_back(cached ? it->second : core::ImageHandle{});
    layout->picture_sizes.push_back(cached ? pictures.size(it->second)
                                           : pictures.placeholder_size());
    // An invalid QSize has height -1, so a picture without a size cannot lower the row's height.
    layout->picture_row_height =
        std::max(layout->picture_row_height, layout->picture_sizes.back().height());
  }
  if (!layout->addresses.empty()) h += column_spacing + layout->picture_row_height;
  // A message with one author line and two body lines comes to 8 + 19.5 + 4 + 39 + 8 = 78.5,
  // stored as 79.
  layout->height = static_cast<int>(std::ceil(h + padding_y));
  return layout;
}

// Expects a box as wide as the width the layout was made for: the text lines are already broken,
// and only the time's room and the picture cut-off follow the box.
void MessagePainter::paint(QPainter& painter, const QRect& box, const Layout& layout,
                           PictureCache& pictures) const {
  const int inner = std::max(1, box.width() - 2 * padding_x);
  const int left = box.left() + padding_x;
  qreal y = box.top() + padding_y;

  // Header: the author's lines, and the time centred on them.
  painter.setPen(theme::author);
  layout.author.draw(&painter, QPointF(left, y));
  painter.setFont(time_font_);
  painter.setPen(theme::time);
  const qreal time_left = left + layout.author_width + header_spacing;
  // The rectangle spans the whole header, so AlignVCenter centres the time against all the
  // author's lines; its width is held at 0 when no room is left.
  painter.drawText(
      QRectF(time_left, y, std::max<qreal>(0, left + inner - time_left), layout.header_height),
      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.time);
  y += layout.header_height;

  if (layout.body) {
    y += column_spacing;
    painter.setPen(theme::text);
    // Only the lines inside the painter's clip are drawn: a long body in sight costs a screen.
    layout.body->draw(&painter, QPointF(left, y), {},
                      painter.hasClipping() ? painter.clipBoundingRect() : QRectF());
    y += layout.body_height;
  }

  if (!layout.addresses.empty()) {
    y += column_spacing;
    const qreal ratio = painter.device()->devicePixelRatioF();
    int x = left;
    for (std::size_t i = 0; i < layout.addresses.size(); ++i) {
      // The row does not wrap: the pictures past the box's edge are out of sight, and are not
      // asked for (asking decodes them, and keeps them as pictures in sight).
      if (x >= box.right()) break;
      const core::ImageHandle& handle = layout.pictures[i];
      const bool cached = handle.bytes != nullptr;
      const auto picture = cached ? pictures.picture(handle, ratio) : pictures.placeholder(ratio);
      // Each picture has a slot of fixed width and is centred in it. With the slot at x = 12, a
      // picture 100 wide is drawn from 62, and the next slot starts at 12 + 200 + 8 = 220.
      const int box_width = cached ? picture_width : placeholder_width;
      const QSize size = layout.picture_sizes[i];
      // With no pixels yet, nothing is drawn, but x still advances below, so the other pictures do
      // not move when this one arrives.
      if (picture.image && !size.isEmpty()) {
        QRectF target(x + (box_width - size.width()) / 2.0, y, size.width(), size.height());
        QPainterPath rounded;
        rounded.addRoundedRect(target, corner_radius, corner_radius);
        // The rounded clip and the render hints must not outlast this picture, or the next one
        // would be cut to its shape. IntersectClip also keeps the clip the painter came with.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.drawImage(target, *picture.image);
        painter.restore();
      }
      x += box_width + picture_spacing;
    }
  }
}

}  // namespace client::view
