#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "message_history.hpp"
#include "message_painter.hpp"
#include "picture_cache.hpp"

namespace client::ui {

// The current channel's messages, oldest at the top. Only the messages in sight are laid out and
// painted; the others count with a remembered or estimated height, so a channel of 100 000
// messages scrolls like one of 100. The scroll position is kept as the distance from the end:
// a fresh history shows the newest messages, new ones at the end keep the view where it was (at
// the end when it was there), and older ones put in above do not move it. The middle mouse
// button scrolls by pressing and moving.
class HistoryView : public QAbstractScrollArea {
 public:
  explicit HistoryView(QWidget* parent = nullptr);

  // Shows `messages` (none: an empty history). The pointers must stay valid until the next
  // call: the State changes only between renders.
  void show_messages(const ChannelMessages* messages, std::int64_t channel,
                     const ImageCache& images);

  // Total height of the content as laid out so far (for tests).
  qint64 content_height() const { return offsets_.empty() ? 0 : offsets_.back(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void relayout();
  void measure_visible();
  void rebuild_offsets();
  void apply_anchor();
  std::size_t first_visible(qint64 top) const;
  int estimated_height() const;

  const ChannelMessages* messages_ = nullptr;
  const ImageCache* images_ = nullptr;
  std::int64_t channel_ = 0;
  std::size_t shown_count_ = 0;
  std::size_t shown_images_ = 0;
  int width_ = 0;

  std::vector<int> heights_;          // in time order; -1: not measured at this width yet
  std::vector<qint64> offsets_;       // offsets_[i]: top of message i; back(): total height
  std::vector<std::size_t> arrival_;  // in time order: each message's place in arrival order
  std::vector<int> measured_;         // by arrival: height at width_, -1 when not measured
  qint64 from_end_ = 0;               // distance from the content's end to the viewport's bottom
  bool adjusting_ = false;

  MessagePainter painter_;
  PictureCache pictures_;

  QTimer autoscroll_;
  QPoint autoscroll_origin_;
};

}  // namespace client::ui
