#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <unordered_map>

#include "images.hpp"

namespace client::ui {

// Decoded pictures, each decoded once per downloaded handle, and the placeholder shown while a
// picture is not there yet. Pictures are decoded at no more than the width they are shown at,
// within Qt's allocation limit; bytes that do not decode give a null image (drawn as nothing).
class PictureCache {
 public:
  // The picture of `handle`, decoded on first use.
  const QImage& picture(const ImageHandle& handle);

  // "assets/loading_image.png" from the working directory, read once.
  const QImage& placeholder();

  // Forgets pictures whose handles are no longer in `images`.
  void prune(const ImageCache& images);

 private:
  struct Entry {
    std::shared_ptr<const std::string> bytes;  // keeps the id unique while cached
    QImage image;
  };
  std::unordered_map<const void*, Entry> decoded_;
  std::optional<QImage> placeholder_;
};

// Widest a picture is ever shown.
inline constexpr int picture_width = 200;
inline constexpr int placeholder_width = 20;

}  // namespace client::ui
