#pragma once

#include <QImage>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/images.hpp"
#include "core/picture_header.hpp"
#include "runtime/gui_thread.hpp"

namespace client::view {

// Widest and tallest a picture is ever shown: a picture keeps its proportions and is fitted
// inside this box, so a 1 x 64 000 000 picture is one pixel wide and as tall as the box.
inline constexpr int picture_width = 200;
inline constexpr int picture_max_height = 600;
inline constexpr int placeholder_width = 20;
// A picture that declares more pixels than this in its header is drawn as nothing, undecoded:
// a few bytes of JPEG can declare 30000 x 30000, which costs gigabytes while decoding even at a
// small scale.
inline constexpr qint64 max_picture_pixels = 64'000'000;
// Pictures decoded at once, on the cache's own threads.
inline constexpr int decoding_threads = 2;
// Decoded pixels kept, in bytes of device pixels (a picture shown at scale 2 counts four times).
// Beyond it the pictures painted least recently are dropped and decoded again from their bytes
// when they come back into sight; those painted in the latest frame always stay.
inline constexpr std::size_t pixel_budget = std::size_t{64} << 20;
// Real encoders write at most a few dozen scans (libjpeg's scripts up to 6 per component, at most
// 60; mozjpeg tries at most 64 when it searches for the best script). Each scan is a pass over the
// whole picture, so a JPEG of more is not decoded at all.
inline constexpr std::size_t max_jpeg_scans = 100;
// One decoding's time: a decoder that has not finished by then fails at its next read of the
// bytes, and the picture is drawn as one that does not decode.
inline constexpr std::chrono::milliseconds decoding_time_limit{5000};
// A header in a format not read by hand (anything but PNG, GIF, JPEG and WebP) is read from this
// many first bytes at most, so reading a size never costs more than that.
inline constexpr std::size_t header_prefix = 64 * 1024;

// Shown while a picture is downloading; relative to the working directory.
inline constexpr const char* placeholder_path = "assets/loading_image.png";

// Pictures for the history, decoded from their downloaded handles, and the placeholder shown
// while a download is under way. A picture's size is read from its header at once, in a bounded
// number of steps whatever the file's length, so layout never waits and never changes; its
// pixels are decoded on a pool of the cache's own (`decoding_threads` at once,
// the rest wait their turn; never Qt's global pool, which painting itself uses, so a painter
// never waits behind a decoding), at the size they are shown at in device pixels (twice the
// logical size on a display scaled by 2, never more than the picture has) and within Qt's
// allocation limit. Whatever a header claims, the pixels kept never exceed the shown box: a
// picture larger than its header said is scaled down at once and the full one dropped. The
// cache holds the downloaded bytes only weakly: a picture dropped from the image cache frees its
// bytes at once, and its pixels go at the next prune or when the cache grows. Bytes that do not
// decode, pictures beyond `max_picture_pixels`, JPEGs of more than `max_jpeg_scans` scans and
// decodings past `decoding_time_limit` are drawn as nothing. Decoded pixels are held within
// `pixel_budget`: the view calls `end_frame` after each paint, and the pictures not painted in
// it go, least recently painted first, while the pixels held exceed the budget. A decoding whose
// turn comes when its picture was not painted in the latest frame is skipped (after a fast
// scroll, the pictures in sight do not wait behind those scrolled past); asked for again, it is
// started again.
class PictureCache {
 public:
  struct Picture {
    QSize size;           // logical size drawn at most; empty when the bytes are no picture
    const QImage* image;  // in device pixels; null while decoding, or when decoding failed
  };

  // Decoded pictures are announced on the GUI thread through `post`.
  explicit PictureCache(runtime::Post post = runtime::post_to_application());
  // Drops the decodings that have not started and waits for those under way (at most
  // `decoding_threads`).
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // Runs on the GUI thread whenever decoded pictures have arrived.
  void on_decoded(std::function<void()> callback);

  // The logical size of `handle`'s picture, from its header alone; starts no decoding.
  QSize size(const core::ImageHandle& handle);

  // The picture of `handle` for a display of `device_pixel_ratio`; the first call for a ratio
  // starts its decoding, and the picture at the previous ratio is shown until it is done.
  Picture picture(const core::ImageHandle& handle, qreal device_pixel_ratio = 1);

  // The placeholder's logical size (empty when it cannot be read). The placeholder is
  // `placeholder_path` under the working directory, else the copy compiled into the program.
  QSize placeholder_size();

  // The placeholder file for a display of `device_pixel_ratio`, read again when the ratio changes.
  Picture placeholder(qreal device_pixel_ratio = 1);

  // Forgets pictures whose handles are no longer in `images`.
  void prune(const core::ImageCache& images);

  // Ends a paint of the view: the pictures asked for since the last call were in sight. While
  // the pixels held exceed the budget, those of pictures not in sight go, least recently painted
  // first (a picture asked for again is decoded again).
  void end_frame();

 private:
  friend struct PictureCacheProbe;  // reads the accounting below

  // The cache's own accounting: bytes of decoded pixels kept (placeholder included), pictures
  // known, and the pool that decodes them.
  std::size_t pixel_bytes() const;
  std::size_t pictures() const { return entries_.size(); }
  QThreadPool& decoding_pool() { return pool_; }

  using Order = std::list<const void*>;  // ids of the pictures holding pixels
  struct Entry {
    std::weak_ptr<const std::string> bytes;     // the image cache owns them
    std::optional<core::PictureFormat> format;  // when read by hand
    QSize natural;                              // as the header says
    QSize size;                                 // logical, fitted to the shown box
    qreal ratio = 0;  // of the latest decoding started; 0: none, or its pixels were dropped
    std::optional<QImage> image;  // set once a decoding has ended
    // The frame it was last asked for in; shared with its decoding, which is skipped when the
    // picture has left the view before the decoding's turn came.
    std::shared_ptr<std::atomic<std::uint64_t>> painted;
    std::optional<Order::iterator> place;  // in `order_` while it holds pixels
  };
  struct Mailbox;
  Entry& entry(const core::ImageHandle& handle);
  void start_decoding(Entry& entry, qreal ratio);
  void take_decoded();
  void forget_dropped();
  void keep_pixels(const void* id, Entry& entry, QImage image);
  void release(Entry& entry);
  void drop_pixels(Entry& entry);

  std::unordered_map<const void*, Entry> entries_;
  std::size_t swept_at_ = 0;  // entries after the last sweep of dropped ones
  // Pictures holding pixels, least recently painted (or decoded) first, and their bytes in all.
  Order order_;
  std::size_t held_ = 0;
  std::size_t budget_ = pixel_budget;
  std::chrono::milliseconds time_limit_ = decoding_time_limit;
  std::uint64_t frame_ = 1;  // the paint under way, or the next one
  std::optional<QImage> placeholder_;
  std::optional<QSize> placeholder_natural_;  // from the file's header, read once
  qreal placeholder_ratio_ = 0;
  runtime::Post post_;
  std::shared_ptr<Mailbox> mailbox_;
  QThreadPool pool_;
};

}  // namespace client::view
