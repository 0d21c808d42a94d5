#pragma once

#include <QThreadPool>
#include <chrono>
#include <cstddef>

#include "view/history_view.hpp"
#include "view/picture_cache.hpp"

namespace client::view {

// What the tests read of a history's layout beyond what its users need: the height of the whole
// content, estimates and measures together.
struct HistoryViewProbe {
  static qint64 content_height(const HistoryView& view) { return view.content_height(); }
};

// The picture cache's own accounting: bytes of decoded pixels kept (placeholder included),
// pictures known, and the pool that decodes them; and its bounds, set small for a test.
struct PictureCacheProbe {
  static std::size_t pixel_bytes(const PictureCache& cache) { return cache.pixel_bytes(); }
  static void set_budget(PictureCache& cache, std::size_t bytes) { cache.budget_ = bytes; }
  static void set_time_limit(PictureCache& cache, std::chrono::milliseconds limit) {
    cache.time_limit_ = limit;
  }
  static std::size_t pictures(const PictureCache& cache) { return cache.pictures(); }
  static QThreadPool& decoding_pool(PictureCache& cache) { return cache.decoding_pool(); }
};

}  // namespace client::view
