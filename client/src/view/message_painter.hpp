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

class QPainter;

namespace client::view {

// Lays out and draws one chat message: the author and the time (the author shortened with an
// ellipsis when the time would not fit beside it), the body (the text without its image tags;
// each line break starts a new line and long lines wrap at word boundaries), and a row of its
// pictures or their placeholders, drawn from pixels decoded for the painter's device.
class MessagePainter {
 public:
  // One message laid out at one width: what a repaint re-uses instead of shaping it again.
  // Hostile sizes are bounded here: the body is laid out from the first `shown_content_bytes`
  // of the content (then "…"), the author from its first `shown_name_bytes`; the stored
  // message stays whole.
  struct Layout {
    int width = 0;
    int height = 0;
    QString author;  // elided so that the time keeps its room
    QString time;
    std::optional<QTextLayout> body;  // laid out at the width; none when the body is empty
    int body_height = 0;
    std::vector<std::string> addresses;  // of the pictures, in order
    std::vector<QSize> picture_sizes;    // fitted into their boxes
    int picture_row_height = 0;
  };
  static constexpr std::size_t shown_content_bytes = 16 * 1024;
  static constexpr std::size_t shown_name_bytes = 1024;

  MessagePainter();

  // Lays the message out at `width` (pictures by their sizes only: nothing is decoded).
  std::shared_ptr<const Layout> lay_out(const core::ChatMessage& message, int width,
                                        const core::ImageCache& images,
                                        PictureCache& pictures) const;

  // The message's height at `width`, padding included.
  int height(const core::ChatMessage& message, int width, const core::ImageCache& images,
             PictureCache& pictures) const {
    return lay_out(message, width, images, pictures)->height;
  }

  // Draws a laid-out message into `box` (as wide as the layout).
  void paint(QPainter& painter, const QRect& box, const Layout& layout,
             const core::ImageCache& images, PictureCache& pictures) const;
  void paint(QPainter& painter, const QRect& box, const core::ChatMessage& message,
             const core::ImageCache& images, PictureCache& pictures) const {
    paint(painter, box, *lay_out(message, box.width(), images, pictures), images, pictures);
  }

 private:
  QFont author_font_;
  QFont time_font_;
  QFont body_font_;
};

}  // namespace client::view
