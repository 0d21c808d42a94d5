#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/message_history.hpp"
#include "view/height_index.hpp"
#include "view/message_painter.hpp"
#include "view/picture_cache.hpp"

namespace client::view {

// The current channel's messages, oldest at the top. Only the messages in sight are laid out and
// painted; the others count with a remembered or estimated height, so a channel of 100 000
// messages scrolls like one of 100. The scroll position is kept as the distance from the end:
// a fresh history shows the newest messages, new ones at the end keep the view where it was (at
// the end when it was there), and older ones put in above do not move it. The middle mouse
// button scrolls by pressing and moving.
class HistoryView : public QAbstractScrollArea {
 public:
  explicit HistoryView(QWidget* parent = nullptr);
  ~HistoryView() override;
  HistoryView(const HistoryView&) = delete;
  HistoryView& operator=(const HistoryView&) = delete;

  // Shows `messages` (none: an empty history). The pointers must stay valid until the next
  // call: the State changes only between renders, and the store only ever grows. Takes in only
  // what arrived since the last call: its cost follows the news, not the history's size.
  void show_messages(const core::ChannelMessages* messages, std::int64_t channel,
                     const core::ImageCache& images);

  // Total height of the content as laid out so far (for tests).
  qint64 content_height() const { return heights_.total(); }

  // The messages in sight, as [first, end) in time order.
  std::pair<std::size_t, std::size_t> rows_in_sight() const;
  // The message of a row below the count taken in by the last render, and its box in the
  // viewport (for assistive technology).
  const core::ChatMessage* message_at(std::size_t row) const;
  QRect row_rect(std::size_t row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void restart();
  void take_new();
  void refresh_pictures();
  void follow_width();
  void measure_in_sight();
  int measure(std::size_t index);
  const MessagePainter::Layout& layout_of(std::size_t index);
  void keep_layouts(std::size_t first, std::size_t end);
  void apply_anchor();

  const core::ChannelMessages* messages_ = nullptr;
  const core::ImageCache* images_ = nullptr;
  std::int64_t channel_ = 0;
  std::size_t known_ = 0;  // the store's first `known_` arrivals have a row in heights_
  std::size_t known_images_ = 0;
  int width_ = -1;

  HeightIndex heights_;  // one row per known message, in time order
  // The pictures that measured messages name: what was shown for the address when they were
  // measured, and who names it, so a picture arriving re-measures only those.
  struct Named {
    const void* shown = nullptr;
    std::vector<std::size_t> arrivals;
  };
  std::unordered_map<std::string, Named> named_;
  std::unordered_set<std::size_t> registered_;  // arrivals already listed in named_
  // Messages laid out at width_, by arrival: a repaint draws them without shaping them again.
  std::unordered_map<std::size_t, std::shared_ptr<const MessagePainter::Layout>> layouts_;

  qint64 from_end_ = 0;  // distance from the content's end to the viewport's bottom
  bool adjusting_ = false;

  MessagePainter painter_;
  PictureCache pictures_;

  QTimer autoscroll_;
  QPoint autoscroll_origin_;

  class HistoryAccessible* accessible_;  // owned by Qt's accessibility cache
  QAccessible::Id accessible_id_;
};

}  // namespace client::view
