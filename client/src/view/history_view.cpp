#include "view/history_view.hpp"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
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

  // Sizes are known before pixels: a decoded picture changes no height, only what is drawn.
  pictures_.on_decoded([this] { viewport()->update(); });

  autoscroll_.setInterval(16);
  connect(&autoscroll_, &QTimer::timeout, this, [this] {
    const int distance = mapFromGlobal(QCursor::pos()).y() - autoscroll_origin_.y();
    if (std::abs(distance) > 4) scroll_to(content_top() + distance / 4);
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
constexpr int estimated_height = 59;  // 8 + 19.5 + 4 + 19.5 + 8

// Pixels one notch of the wheel scrolls.
constexpr int wheel_step = 20;

}  // namespace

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

// Another store: every message counts with an estimate until it comes into sight.
void HistoryView::restart() {
  layouts_.clear();
  named_.clear();
  registered_.clear();
  known_ = messages_ ? messages_->size() : 0;
  std::vector<std::size_t> arrivals;
  arrivals.reserve(known_);
  if (messages_) {
    for (auto it = messages_->begin(); it != messages_->end(); ++it)
      arrivals.push_back(it.arrival());
  }
  heights_.assign(arrivals, estimated_height);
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
    for (; it != store.end(); ++it)
      heights_.push_back(estimated_height, false, it.arrival());
  } else {
    // Rows go in by ascending final place: everything before each place is then in already.
    std::vector<std::pair<std::size_t, std::size_t>> places;  // (place, arrival)
    places.reserve(count);
    for (std::size_t arrival = known_; arrival < store.size(); ++arrival)
      places.emplace_back(store.index_of(arrival), arrival);
    std::sort(places.begin(), places.end());
    for (const auto& [place, arrival] : places)
      heights_.insert(place, estimated_height, false, arrival);
  }
  known_ = store.size();
}

// Brings the view's copy of the pictures in line with `images`, by what changed since the last
// render (a picture replaced under its address leaves the count as it was, so the count tells
// nothing). Returns whether anything changed.
bool HistoryView::take_pictures(const core::ImageCache& images) {
  const bool same_cache = &images == images_ && images.revision() >= pictures_revision_;
  if (same_cache && images.revision() == pictures_revision_) return false;
  const auto changed = same_cache ? images.changed_since(pictures_revision_) : std::nullopt;
  images_ = &images;
  pictures_revision_ = images.revision();
  if (changed) {
    for (const auto address : *changed) {
      const auto live = images.find(address);
      const auto seen = pictures_seen_.find(address);
      if (live == images.end()) {
        if (seen != pictures_seen_.end()) pictures_seen_.erase(seen);
      } else if (seen == pictures_seen_.end()) {
        pictures_seen_.emplace(std::string(address), live->second);
      } else {
        seen->second = live->second;
      }
      remeasure_naming(address);
    }
  } else {
    // Too many changes to tell (or another cache): take them all, and re-measure every named
    // picture that is not what it was.
    core::ImageCache::Map all(images.begin(), images.end());
    for (const auto& [address, arrivals] : named_) {
      const auto before = pictures_seen_.find(address);
      const auto now = all.find(address);
      const void* was = before == pictures_seen_.end() ? nullptr : before->second.id();
      const void* is = now == all.end() ? nullptr : now->second.id();
      if (was != is) remeasure_naming(address);
    }
    pictures_seen_ = std::move(all);
  }
  pictures_.prune(images);
  return true;
}

// The measured messages that name `address` count again with their height as an estimate, and
// are measured anew when in sight. Rows and store agree here (a render, after take_new).
void HistoryView::remeasure_naming(std::string_view address) {
  const auto named = named_.find(std::string(address));
  if (named == named_.end() || !messages_) return;
  for (const auto arrival : named->second) {
    layouts_.erase(arrival);
    const auto row = messages_->index_of(arrival);
    if (row < heights_.size()) heights_.set(row, heights_.height(row), false);
  }
}

void HistoryView::follow_width() {
  const int width = viewport()->width();
  if (width == width_) return;
  width_ = width;
  layouts_.clear();
  heights_.forget_measures();  // the old heights stay as estimates, so the view hardly jumps
}

ScrollMapping HistoryView::mapping() const {
  return ScrollMapping(content_height() - viewport()->height());
}

qint64 HistoryView::content_top() const {
  const auto map = mapping();
  return std::clamp<qint64>(map.maximum() - from_end_, 0, map.maximum());
}

// Puts the scroll bar where the remembered distance from the end says.
void HistoryView::apply_anchor() {
  const auto map = mapping();
  from_end_ = std::clamp<qint64>(from_end_, 0, map.maximum());
  adjusting_ = true;
  auto* bar = verticalScrollBar();
  bar->setRange(0, map.bar_maximum());
  bar->setPageStep(map.bar_step(viewport()->height()));
  bar->setSingleStep(map.bar_step(wheel_step));
  bar->setValue(map.to_bar(content_top()));
  adjusting_ = false;
}

// Scrolls so that the viewport's top stands at `top` (clamped), then measures what came into
// sight.
void HistoryView::scroll_to(qint64 top) {
  const auto map = mapping();
  from_end_ = map.maximum() - std::clamp<qint64>(top, 0, map.maximum());
  apply_anchor();
  measure_in_sight();
  accessible_->in_sight_changed();
  viewport()->update();
}

std::pair<std::size_t, std::size_t> HistoryView::rows_in_sight() const {
  if (!messages_ || heights_.empty()) return {0, 0};
  const qint64 top = content_top();
  const qint64 bottom = top + viewport()->height();
  const std::size_t first = heights_.row_at(top);
  std::size_t end = first;
  for (qint64 y = heights_.top(first); end < heights_.size() && y < bottom; ++end)
    y += heights_.height(end);
  return {first, end};
}

const core::ChatMessage* HistoryView::message_at(std::size_t row) const {
  return messages_ && row < heights_.size() ? &messages_->at_arrival(heights_.key(row)) : nullptr;
}

QRect HistoryView::row_rect(std::size_t row) const {
  if (row >= heights_.size()) return {};
  const qint64 y = std::clamp<qint64>(heights_.top(row) - content_top(), INT_MIN / 2, INT_MAX / 2);
  return {0, static_cast<int>(y), width_, heights_.height(row)};
}

int HistoryView::measure(std::size_t row) {
  const int height = layout_of(row).height;
  heights_.set(row, height, true);
  const auto arrival = heights_.key(row);
  const auto& addresses = layouts_.at(arrival)->addresses;
  if (!addresses.empty() && registered_.insert(arrival).second) {
    for (const auto& address : addresses)
      named_[address].push_back(arrival);
  }
  return height;
}

// Which point of the content stays in place while the rows in sight are measured: the end
// when the view is at the end, the first message when it is at the top, else the row under
// the pointer (or at the top edge), so that dragging, the wheel and paging land where aimed.
HistoryView::Anchor HistoryView::anchor() const {
  if (from_end_ == 0) return {Anchor::Kind::End};
  const qint64 top = content_top();
  if (top == 0) return {Anchor::Kind::Top};
  const QPoint pointer = mapFromGlobal(QCursor::pos());
  const int page = viewport()->height();
  const int y = rect().contains(pointer) ? std::clamp(pointer.y(), 0, std::max(0, page - 1)) : 0;
  const std::size_t row = heights_.row_at(top + y);
  return {Anchor::Kind::Row, row, heights_.top(row) - top};
}

void HistoryView::restore(const Anchor& anchor) {
  const auto map = mapping();
  switch (anchor.kind) {
    case Anchor::Kind::End: from_end_ = 0; break;
    case Anchor::Kind::Top: from_end_ = map.maximum(); break;
    case Anchor::Kind::Row:
      from_end_ = map.maximum() -
                  std::clamp<qint64>(heights_.top(anchor.row) - anchor.offset, 0, map.maximum());
      break;
  }
  apply_anchor();
}

// Measures the messages in sight that only have an estimate, keeping the anchor in place.
void HistoryView::measure_in_sight() {
  if (!messages_ || heights_.empty()) return;
  // Each pass measures at least one row; measured rows may shift others into sight.
  for (int round = 0; round < 64; ++round) {
    const Anchor kept = anchor();
    const qint64 top = content_top();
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
    restore(kept);
  }
}

const MessagePainter::Layout& HistoryView::layout_of(std::size_t row) {
  const auto arrival = heights_.key(row);
  auto& layout = layouts_[arrival];
  if (!layout)
    layout = painter_.lay_out(messages_->at_arrival(arrival), width_, pictures_seen_, pictures_);
  return *layout;
}

// Keeps the layouts of the messages in sight (and a few more), so the cache never holds more
// than a few screens.
void HistoryView::keep_layouts(std::size_t first, std::size_t end) {
  if (layouts_.size() <= 4 * (end - first) + 64) return;
  decltype(layouts_) kept;
  for (std::size_t i = first; i < end; ++i) {
    if (const auto it = layouts_.find(heights_.key(i)); it != layouts_.end()) kept.insert(*it);
  }
  layouts_ = std::move(kept);
}

void HistoryView::paintEvent(QPaintEvent* event) {
  if (!messages_ || heights_.empty()) return;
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

// In pixels of the content, whatever the bar's scale.
void HistoryView::wheelEvent(QWheelEvent* event) {
  const int pixels =
      event->pixelDelta().isNull()
          ? event->angleDelta().y() * QApplication::wheelScrollLines() * wheel_step / 120
          : event->pixelDelta().y();
  if (pixels == 0) {
    event->ignore();
    return;
  }
  scroll_to(content_top() - pixels);
  event->accept();
}

// An elided author shows the whole name as a tooltip (over the author's line).
bool HistoryView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip || !messages_ || heights_.empty())
    return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const auto [first, end] = rows_in_sight();
  for (std::size_t row = first; row < end; ++row) {
    const QRect box = row_rect(row);
    if (!box.contains(help->pos())) continue;
    const auto& layout = layout_of(row);
    if (layout.author_elided && help->pos().y() < box.top() + layout.header_bottom) {
      QToolTip::showText(help->globalPos(), layout.whole_author, viewport());
      return true;
    }
    break;
  }
  QToolTip::hideText();
  return true;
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
