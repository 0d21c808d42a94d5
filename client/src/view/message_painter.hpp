#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/chat_message.hpp"
#include "core/images.hpp"
#include "view/picture_cache.hpp"
#include "view/shown_name.hpp"

class QPainter;

namespace client::view {

// Lays out and draws one chat message: the author and the time beside it (the author's name
// wraps at word boundaries in the room the time leaves, and the time is centred on its lines),
// the body (the text without its image tags; each line break starts a new line, each line is a
// bidirectional paragraph of its own, and long lines wrap at word boundaries), and a row of its
// pictures or their placeholders, drawn from pixels decoded for the painter's device. Heights add
// up in fractions (a line of 15 px text is 19.5 high) and are rounded up once, for the whole
// message.
class MessagePainter {
 public:
  // One message laid out at one width: what a repaint re-uses instead of shaping it again.
  // Hostile sizes are bounded here: the body is laid out from the first `shown_content_bytes`
  // of the content (then "…"), the author from its first `core::name_bytes_shown` (`shown_name`);
  // the stored message stays whole. It holds the pictures it was measured with, so it is drawn with
  // them whatever the image cache holds by then.
  struct Layout {
    int width = 0;
    int height = 0;
    QTextLayout author;       // the shown name, laid out in the room beside the time
    qreal author_width = 0;   // of its widest line
    qreal header_height = 0;  // the author's lines
    int header_bottom = 0;    // below the author's lines, from the message's top
    QString time;
    std::optional<QTextLayout> body;  // laid out at the width; none when the body is empty
    qreal body_height = 0;
    std::vector<std::string> addresses;       // of the pictures, in order
    std::vector<core::ImageHandle> pictures;  // beside addresses; no bytes: the placeholder
    std::vector<QSize> picture_sizes;         // fitted into their boxes
    int picture_row_height = 0;
  };
  static constexpr std::size_t shown_content_bytes = 16 * 1024;

  MessagePainter();

  // Lays the message out at `width` with the pictures of `images` (by their sizes only:
  // nothing is decoded).
  std::shared_ptr<const Layout> lay_out(core::ChatMessageRef message, int width,
                                        const core::ImageCache::Map& images,
                                        PictureCache& pictures) const;

  // Draws a laid-out message into `box` (as wide as the layout), with its own pictures.
  void paint(QPainter& painter, const QRect& box, const Layout& layout,
             PictureCache& pictures) const;

 private:
  QFont author_font_;
  QFont time_font_;
  QFont body_font_;
};

}  // namespace client::view
