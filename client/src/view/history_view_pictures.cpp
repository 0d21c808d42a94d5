#include "view/history_view.hpp"

#include "core/images.hpp"

namespace client::view {

// The view's own copy of the pictures, taken at each render, and the rows that name each.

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

}  // namespace client::view
