#pragma once

#include <QThreadPool>
#include <chrono>
#include <cstddef>

#include "view/history_view.hpp"
#include "view/picture_cache.hpp"

namespace client::view {

// What the tests read of a history's layout beyond what its users need: the height of the whole
// content, estimates and measures together; and the cache its pictures come from.
struct HistoryViewProbe {
  static qint64 content_height(const HistoryView& view) { return view.content_height(); }
  static PictureCache& pictures(HistoryView& view) { return view.pictures_; }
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
  // Whether `handle`'s pixels are held, without asking for them (which counts as painting).
  static bool holds_pixels(const PictureCache& cache, const core::ImageHandle& handle) {
    const auto it = cache.entries_.find(handle.id());
    return it != cache.entries_.end() && it->second.image && !it->second.image->isNull();
  }
  static QThreadPool& decoding_pool(PictureCache& cache) { return cache.decoding_pool(); }
};

}  // namespace client::view
