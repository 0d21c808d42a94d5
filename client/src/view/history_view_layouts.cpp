#include "view/history_view.hpp"

namespace client::view {

// The layout cache: messages laid out at the current width, kept for the few screens in sight.

void HistoryView::follow_width() {
  const int width = viewport()->width();
  if (width == width_) return;
  width_ = width;
  layouts_.clear();
  heights_.forget_measures();  // the old heights stay as estimates, so the view hardly jumps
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

}  // namespace client::view
