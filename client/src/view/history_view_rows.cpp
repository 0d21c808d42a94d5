#include "view/history_view.hpp"

#include <algorithm>

namespace client::view {

// The view's rows in line with the store: one per message, in time order, keyed by arrival.

// Another store: every message counts with an estimate until it comes into sight.
void HistoryView::restart() {
  layouts_.clear();
  named_.clear();
  registered_.clear();
  known_ = messages_ ? messages_->size() : 0;
  heights_.assign(known_, estimated_height,
                  [store = messages_](std::size_t index) { return store->arrival(index); });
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

}  // namespace client::view
