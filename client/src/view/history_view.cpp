#include "view/history_view.hpp"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "core/images.hpp"
#include "view/history_accessible.hpp"

namespace client::view {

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

namespace {

// What a message not yet laid out counts for: padding, header, one line of body, padding.
constexpr int estimated_height = 8 + 20 + 4 + 20 + 8;

}  // namespace

void HistoryView::show_messages(const core::ChannelMessages* messages, std::int64_t channel,
                                const core::ImageCache& images) {
  images_ = &images;
  if (messages != messages_ || channel != channel_) {
    if (channel != channel_) from_end_ = 0;  // another channel opens at its newest messages
    messages_ = messages;
    channel_ = channel;
    restart();
  } else {
    const bool new_pictures = images.size() != known_images_;
    const bool new_messages = (messages ? messages->size() : 0) != known_;
    if (!new_pictures && !new_messages) return;
    if (new_pictures) refresh_pictures();
    if (new_messages) take_new();
  }
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
  viewport()->update();
}

// Another store: every message counts with an estimate until it comes into sight.
void HistoryView::restart() {
  layouts_.clear();
  named_.clear();
  registered_.clear();
  pictures_.prune(*images_);
  known_images_ = images_->size();
  known_ = messages_ ? messages_->size() : 0;
  heights_.assign(known_, estimated_height);
  width_ = viewport()->width();
}

// Gives each message that arrived since the last call its row, at its place in time order.
void HistoryView::take_new() {
  const auto& store = *messages_;
  const std::size_t count = store.size() - known_;
  // Live messages: the newest `count` in time order are exactly the new ones, appended.
  bool appended = true;
  auto it = store.end();
  for (std::size_t k = 0; k < count && appended; ++k)
    appended = (--it).arrival() >= known_;
  if (appended) {
    for (std::size_t k = 0; k < count; ++k)
      heights_.push_back(estimated_height, false);
  } else {
    // Rows go in by ascending final place: everything before each place is then in already.
    std::vector<std::size_t> places;
    places.reserve(count);
    for (std::size_t arrival = known_; arrival < store.size(); ++arrival)
      places.push_back(store.index_of(arrival));
    std::sort(places.begin(), places.end());
    for (const auto place : places)
      heights_.insert(place, estimated_height, false);
  }
  known_ = store.size();
}

// A picture arrived (or changed): the messages measured with what stood there before count
// again with their height as an estimate, and are measured anew when in sight.
void HistoryView::refresh_pictures() {
  pictures_.prune(*images_);
  known_images_ = images_->size();
  for (auto& [address, named] : named_) {
    const auto it = images_->find(address);
    const void* shown = it == images_->end() ? nullptr : it->second.id();
    if (shown == named.shown) continue;
    named.shown = shown;
    for (const auto arrival : named.arrivals) {
      layouts_.erase(arrival);
      if (arrival >= known_) continue;
      const auto index = messages_->index_of(arrival);
      if (index < heights_.size()) heights_.set(index, heights_.height(index), false);
    }
  }
}

void HistoryView::follow_width() {
  const int width = viewport()->width();
  if (width == width_) return;
  width_ = width;
  layouts_.clear();
  heights_.forget_measures();  // the old heights stay as estimates, so the view hardly jumps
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

std::pair<std::size_t, std::size_t> HistoryView::rows_in_sight() const {
  if (!messages_ || heights_.empty()) return {0, 0};
  const qint64 top = verticalScrollBar()->value();
  const qint64 bottom = top + viewport()->height();
  const std::size_t first = heights_.row_at(top);
  std::size_t end = first;
  for (qint64 y = heights_.top(first); end < heights_.size() && y < bottom; ++end)
    y += heights_.height(end);
  return {first, end};
}

const core::ChatMessage* HistoryView::message_at(std::size_t row) const {
  return messages_ && row < heights_.size() ? &(*messages_)[row] : nullptr;
}

QRect HistoryView::row_rect(std::size_t row) const {
  if (row >= heights_.size()) return {};
  return {0, static_cast<int>(heights_.top(row) - verticalScrollBar()->value()), width_,
          heights_.height(row)};
}

int HistoryView::measure(std::size_t index) {
  const int height = layout_of(index).height;
  heights_.set(index, height, true);
  const auto arrival = messages_->arrival(index);
  const auto& addresses = layouts_.at(arrival)->addresses;
  if (!addresses.empty() && registered_.insert(arrival).second) {
    for (const auto& address : addresses) {
      auto [it, added] = named_.try_emplace(address);
      if (added) {
        const auto image = images_->find(address);
        it->second.shown = image == images_->end() ? nullptr : image->second.id();
      }
      it->second.arrivals.push_back(arrival);
    }
  }
  return height;
}

// Measures the messages in sight that only have an estimate, keeping the view anchored.
void HistoryView::measure_in_sight() {
  if (!messages_ || heights_.empty()) return;
  for (int round = 0; round < 4; ++round) {  // estimates shift the window; a few passes settle
    const qint64 top = verticalScrollBar()->value();
    const qint64 bottom = top + viewport()->height();
    bool changed = false;
    std::size_t i = heights_.row_at(top);
    for (qint64 y = heights_.top(i); i < heights_.size() && y < bottom; ++i) {
      if (heights_.measured(i)) {
        y += heights_.height(i);
      } else {
        y += measure(i);
        changed = true;
      }
    }
    if (!changed) return;
    apply_anchor();
  }
}

const MessagePainter::Layout& HistoryView::layout_of(std::size_t index) {
  auto& layout = layouts_[messages_->arrival(index)];
  if (!layout) layout = painter_.lay_out((*messages_)[index], width_, *images_, pictures_);
  return *layout;
}

// Keeps the layouts of the messages in sight (and a few more), so the cache never holds more
// than a few screens.
void HistoryView::keep_layouts(std::size_t first, std::size_t end) {
  if (layouts_.size() <= 4 * (end - first) + 64) return;
  decltype(layouts_) kept;
  for (std::size_t i = first; i < end; ++i) {
    const auto arrival = messages_->arrival(i);
    if (const auto it = layouts_.find(arrival); it != layouts_.end()) kept.insert(*it);
  }
  layouts_ = std::move(kept);
}

void HistoryView::paintEvent(QPaintEvent* event) {
  if (!messages_ || heights_.empty()) return;
  QPainter painter(viewport());
  painter.setClipRect(event->rect());
  const qint64 top = verticalScrollBar()->value();
  const auto [first, end] = rows_in_sight();
  qint64 y = heights_.top(first);
  for (std::size_t i = first; i < end; ++i) {
    const int height = heights_.height(i);
    const QRect box(0, static_cast<int>(y - top), width_, height);
    painter_.paint(painter, box, layout_of(i), *images_, pictures_);
    y += height;
  }
  keep_layouts(first, end);
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Only the messages taken in by the last render are laid out: the store may hold more by
  // now (a resize between an update and its render), which the next render takes in.
  follow_width();
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
}

void HistoryView::scrollContentsBy(int, int) {
  if (!adjusting_) {
    from_end_ = std::max<qint64>(0, verticalScrollBar()->maximum() - verticalScrollBar()->value());
    measure_in_sight();
    accessible_->in_sight_changed();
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

}  // namespace client::view
