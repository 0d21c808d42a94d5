#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/message_history.hpp"
#include "view/height_index.hpp"
#include "view/message_painter.hpp"
#include "view/picture_cache.hpp"
#include "view/scroll_mapping.hpp"

namespace client::view {

// The current channel's messages, oldest at the top. Only the messages in sight are laid out and
// painted; the others count with a remembered or estimated height, so a channel of 100 000
// messages scrolls like one of 100. The scroll position is kept as the distance from the end:
// a fresh history shows the newest messages, new ones at the end keep the view where it was (at
// the end when it was there), and older ones put in above do not move it. The middle mouse
// button scrolls by pressing and moving.
//
// Between two renders the store and the image cache may already hold more than the view took
// in. The view never reads that: each row keeps the arrival place of its message (which later
// inserts do not change), and the pictures are the view's own copy as of the last render. So a
// scroll, a resize or a paint before the render measures and draws what the last render showed.
class HistoryView : public QAbstractScrollArea {
 public:
  // Decoded pictures come back to the GUI thread through `post`.
  explicit HistoryView(QWidget* parent = nullptr,
                       runtime::Post post = runtime::post_to_application());
  ~HistoryView() override;
  HistoryView(const HistoryView&) = delete;
  HistoryView& operator=(const HistoryView&) = delete;

  // Shows `messages` (none: an empty history). The pointers must stay valid until the next
  // call: the store only ever grows. Takes in only what arrived since the last call (messages,
  // and pictures filed, replaced or dropped): its cost follows the news, not the history's size.
  void show_messages(const core::ChannelMessages* messages, std::int64_t channel,
                     const core::ImageCache& images);

  // The messages in sight, as [first, end) in time order.
  std::pair<std::size_t, std::size_t> rows_in_sight() const;
  // The message of a row taken in by the last render, and its box in the viewport (for
  // assistive technology).
  std::optional<core::ChatMessageRef> message_at(std::size_t row) const;
  QRect row_rect(std::size_t row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  friend struct HistoryViewProbe;  // reads the layout's total and the picture cache from outside

  // What a message not yet laid out counts for: padding, header, one line of body, padding.
  static constexpr int estimated_height = 59;  // 8 + 19.5 + 4 + 19.5 + 8
  // Pixels one notch of the wheel scrolls.
  static constexpr int wheel_step = 20;

  // Total height of the content as laid out so far.
  qint64 content_height() const { return heights_.total(); }
  // Where the viewport's top stands in the content, 0 at the first message.
  qint64 content_top() const;

  void restart();
  void take_new();
  bool take_pictures(const core::ImageCache& images);
  void remeasure_naming(std::string_view address);
  void follow_width();
  void measure_in_sight();
  int measure(std::size_t row);
  const MessagePainter::Layout& layout_of(std::size_t row);
  void keep_layouts(std::size_t first, std::size_t end);
  ScrollMapping mapping() const;
  void apply_anchor();
  void scroll_to(qint64 top);
  void autoscroll_step();

  // What stays put while estimates become measures.
  struct Anchor {
    enum class Kind { End, Top, Row } kind;
    std::size_t row = 0;
    qint64 offset = 0;  // of the row's top below the viewport's top
  };
  Anchor anchor() const;
  void restore(const Anchor& anchor);

  const core::ChannelMessages* messages_ = nullptr;
  const core::ImageCache* images_ = nullptr;  // the cache the last render read
  std::int64_t channel_ = 0;
  std::size_t known_ = 0;  // the store's first `known_` arrivals have a row in heights_
  int width_ = -1;

  HeightIndex heights_;  // one row per known message, in time order, keyed by its arrival
  // The pictures as the last render found them: what measuring and painting read.
  core::ImageCache::Map pictures_seen_;
  std::uint64_t pictures_revision_ = 0;
  // Who names each picture among the measured messages (by arrival), so a picture filed,
  // replaced or dropped re-measures only those.
  std::unordered_map<std::string, std::vector<std::size_t>> named_;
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
