#include "view/history_view.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "view/history_accessible.hpp"

namespace client::view {

HistoryView::HistoryView(QWidget* parent, runtime::Post post)
    : QAbstractScrollArea(parent), pictures_(std::move(post)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);

  // Sizes are known before pixels: a decoded picture changes no height, only what is drawn.
  pictures_.on_decoded([this] { viewport()->update(); });

  autoscroll_.setInterval(16);
  connect(&autoscroll_, &QTimer::timeout, this, [this] { autoscroll_step(); });

  // Painted by hand, so assistive technology learns of the messages through this interface.
  setAccessibleName(QStringLiteral("Messages"));
  accessible_ = new HistoryAccessible(this);
  accessible_id_ = QAccessible::registerAccessibleInterface(accessible_);
}

HistoryView::~HistoryView() {
  // Before the widget is gone: the items read it, and Qt would otherwise drop the list only
  // once the QObject part is destroyed.
  accessible_->release_items();
  QAccessible::deleteAccessibleInterface(accessible_id_);
}

void HistoryView::show_messages(const core::ChannelMessages* messages, std::int64_t channel,
                                const core::ImageCache& images) {
  bool changed = false;
  if (messages != messages_ || channel != channel_) {
    if (channel != channel_) from_end_ = 0;  // another channel opens at its newest messages
    messages_ = messages;
    channel_ = channel;
    restart();
    changed = true;
  } else if ((messages ? messages->size() : 0) != known_) {
    take_new();
    changed = true;
  }
  // After the rows are in line with the store: a picture's namers are found by their place.
  changed = take_pictures(images) || changed;
  if (!changed) return;
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
  viewport()->update();
}

void HistoryView::paintEvent(QPaintEvent* event) {
  if (!messages_ || heights_.empty()) {
    pictures_.end_frame();  // no picture in sight
    return;
  }
  QPainter painter(viewport());
  painter.setClipRect(event->rect());
  const qint64 top = content_top();
  const auto [first, end] = rows_in_sight();
  qint64 y = heights_.top(first);
  for (std::size_t i = first; i < end; ++i) {
    const int height = heights_.height(i);
    const QRect box(0, static_cast<int>(y - top), width_, height);
    painter_.paint(painter, box, layout_of(i), pictures_);
    y += height;
  }
  keep_layouts(first, end);
  // The pictures just painted are the ones in sight: the others may give up their pixels.
  pictures_.end_frame();
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  follow_width();
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
}

void HistoryView::scrollContentsBy(int, int) {
  if (!adjusting_) {
    // The user moved the bar: its value says where the top is.
    const auto map = mapping();
    from_end_ = map.maximum() - map.from_bar(verticalScrollBar()->value());
    measure_in_sight();
    accessible_->in_sight_changed();
  }
  viewport()->update();
}

}  // namespace client::view
