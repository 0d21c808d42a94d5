#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "chat_message.hpp"
#include "images.hpp"
#include "picture_cache.hpp"

class QPainter;

namespace client::ui {

// Lays out and draws one chat message: the author and the time (the author shortened with an
// ellipsis when the time would not fit beside it), the body (the text without its image tags;
// each line break starts a new line and long lines wrap at word boundaries), and a row of its
// pictures or their placeholders, drawn from pixels decoded for the painter's device.
class MessagePainter {
 public:
  MessagePainter();

  // The message's height at `width`, padding included.
  int height(const ChatMessage& message, int width, const ImageCache& images,
             PictureCache& pictures) const;

  // Draws the message into `box` (as wide as given to height()).
  void paint(QPainter& painter, const QRect& box, const ChatMessage& message,
             const ImageCache& images, PictureCache& pictures) const;

 private:
  struct Picture {
    const QImage* image;  // null: drawn as nothing (not decoded yet, or no picture)
    int box_width;
    QSize size;  // fitted into the box
  };
  struct Parts {
    QString author;
    QString time;
    QString body;
    std::vector<Picture> pictures;
    int picture_row_height = 0;
  };
  // Without a device pixel ratio only sizes are looked up: measuring decodes nothing.
  Parts parts(const ChatMessage& message, const ImageCache& images, PictureCache& pictures,
              std::optional<qreal> device_pixel_ratio) const;
  int body_height(const QString& body, int width) const;

  QFont author_font_;
  QFont time_font_;
  QFont body_font_;
};

}  // namespace client::ui
