#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "images.hpp"

namespace client::ui {

// Widest a picture is ever shown.
inline constexpr int picture_width = 200;
inline constexpr int placeholder_width = 20;
// A picture that declares more pixels than this in its header is drawn as nothing, undecoded:
// a few bytes of JPEG can declare 30000 x 30000, which costs gigabytes while decoding even at a
// small scale.
inline constexpr qint64 max_picture_pixels = 64'000'000;

// Pictures for the history, each decoded once per downloaded handle, and the placeholder shown
// while a download is under way. A picture's size is read from its header at once, so layout
// never waits; its pixels are decoded on a worker thread, at no more than the width they are
// shown at and within Qt's allocation limit, so a huge or hostile picture never stalls the
// interface. Bytes that do not decode, and pictures beyond `max_picture_pixels`, are drawn as
// nothing.
class PictureCache {
 public:
  struct Picture {
    QSize size;           // as it will be drawn at most; empty when the bytes are no picture
    const QImage* image;  // null while decoding, or when decoding failed
  };

  PictureCache();
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // Runs on the GUI thread whenever decoded pictures have arrived.
  void on_decoded(std::function<void()> callback);

  // The picture of `handle`; the first call starts its decoding.
  Picture picture(const ImageHandle& handle);

  // "assets/loading_image.png" from the working directory, read once.
  Picture placeholder();

  // Forgets pictures whose handles are no longer in `images`.
  void prune(const ImageCache& images);

 private:
  struct Entry {
    std::shared_ptr<const std::string> bytes;  // keeps the id unique while cached
    QSize size;
    std::optional<QImage> image;  // set once decoding has ended
  };
  struct Mailbox;
  void take_decoded();

  std::unordered_map<const void*, Entry> entries_;
  std::optional<QImage> placeholder_;
  std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace client::ui
