#include "history_view.hpp"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace client::ui {

HistoryView::HistoryView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);

  // Sizes are known before pixels: a decoded picture changes no height, only what is drawn.
  pictures_.on_decoded([this] { viewport()->update(); });

  autoscroll_.setInterval(16);
  connect(&autoscroll_, &QTimer::timeout, this, [this] {
    const int distance = mapFromGlobal(QCursor::pos()).y() - autoscroll_origin_.y();
    if (std::abs(distance) > 4) {
      verticalScrollBar()->setValue(verticalScrollBar()->value() + distance / 4);
    }
  });
}

int HistoryView::estimated_height() const {
  return 8 + 20 + 4 + 20 + 8;  // padding, header, one line of body, padding
}

void HistoryView::show_messages(const ChannelMessages* messages, std::int64_t channel,
                                const ImageCache& images) {
  const std::size_t count = messages ? messages->size() : 0;
  images_ = &images;
  if (messages == messages_ && channel == channel_ && count == shown_count_ &&
      images.size() == shown_images_) {
    return;
  }
  if (channel != channel_) from_end_ = 0;  // another channel opens at its newest messages
  if (messages != messages_ || images.size() != shown_images_) {
    measured_.clear();  // another channel, or a picture arrived: heights change
    pictures_.prune(images);
  }
  messages_ = messages;
  channel_ = channel;
  shown_count_ = count;
  shown_images_ = images.size();
  relayout();
}

void HistoryView::relayout() {
  const int width = viewport()->width();
  if (width != width_) {
    measured_.clear();
    width_ = width;
  }
  // The store may have grown since the last render (a resize between an update and its render):
  // every array is sized for the store as it is now, never for the count shown before.
  shown_count_ = messages_ ? messages_->size() : 0;
  // Heights are remembered by arrival, which later messages never change: an update costs one
  // pass in time order, and no layout for the messages out of sight.
  measured_.resize(shown_count_, -1);
  heights_.resize(shown_count_);
  arrival_.resize(shown_count_);
  if (messages_) {
    std::size_t i = 0;
    for (auto it = messages_->begin(); it != messages_->end(); ++it, ++i) {
      arrival_[i] = it.arrival();
      heights_[i] = measured_[arrival_[i]];
    }
  }
  rebuild_offsets();
  apply_anchor();
  measure_visible();
  viewport()->update();
}

void HistoryView::rebuild_offsets() {
  offsets_.assign(heights_.size() + 1, 0);
  const int estimate = estimated_height();
  for (std::size_t i = 0; i < heights_.size(); ++i) {
    offsets_[i + 1] = offsets_[i] + (heights_[i] >= 0 ? heights_[i] : estimate);
  }
}

// Puts the scroll bar where the remembered distance from the end says.
void HistoryView::apply_anchor() {
  const qint64 total = content_height();
  const int page = viewport()->height();
  const qint64 maximum = std::max<qint64>(0, total - page);
  adjusting_ = true;
  auto* bar = verticalScrollBar();
  bar->setRange(0, static_cast<int>(std::min<qint64>(maximum, INT_MAX)));
  bar->setPageStep(page);
  bar->setValue(static_cast<int>(std::clamp<qint64>(maximum - from_end_, 0, maximum)));
  adjusting_ = false;
}

std::size_t HistoryView::first_visible(qint64 top) const {
  // offsets_ ascend: the last message whose top is at or above `top`.
  const auto it = std::upper_bound(offsets_.begin(), offsets_.end() - 1, top);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - offsets_.begin() - 1));
}

// Measures the messages in sight that only have an estimate, keeping the view anchored.
void HistoryView::measure_visible() {
  if (!messages_ || heights_.empty()) return;
  for (int round = 0; round < 4; ++round) {  // estimates shift the window; a few passes settle
    const qint64 top = verticalScrollBar()->value();
    const qint64 bottom = top + viewport()->height();
    bool changed = false;
    for (std::size_t i = first_visible(top); i < heights_.size() && offsets_[i] < bottom; ++i) {
      if (heights_[i] >= 0) continue;
      const auto& message = (*messages_)[i];
      heights_[i] = painter_.height(message, width_, *images_, pictures_);
      measured_[arrival_[i]] = heights_[i];
      changed = true;
    }
    if (!changed) return;
    rebuild_offsets();
    apply_anchor();
  }
}

void HistoryView::paintEvent(QPaintEvent*) {
  if (!messages_ || heights_.empty()) return;
  QPainter painter(viewport());
  const qint64 top = verticalScrollBar()->value();
  const qint64 bottom = top + viewport()->height();
  for (std::size_t i = first_visible(top); i < heights_.size() && offsets_[i] < bottom; ++i) {
    const QRect box(0, static_cast<int>(offsets_[i] - top), width_,
                    heights_[i] >= 0 ? heights_[i] : estimated_height());
    painter_.paint(painter, box, (*messages_)[i], *images_, pictures_);
  }
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (messages_) relayout();
}

void HistoryView::scrollContentsBy(int, int) {
  if (!adjusting_) {
    from_end_ = std::max<qint64>(0, verticalScrollBar()->maximum() - verticalScrollBar()->value());
    measure_visible();
  }
  viewport()->update();
}

void HistoryView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // Press and move to scroll; a second press (or a release after moving) stops.
    if (autoscroll_.isActive()) {
      autoscroll_.stop();
    } else {
      autoscroll_origin_ = event->position().toPoint();
      autoscroll_.start();
    }
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void HistoryView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton &&
      (event->position().toPoint() - autoscroll_origin_).manhattanLength() > 8) {
    autoscroll_.stop();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

}  // namespace client::ui
