/*
 * Decodes downloaded pictures on first request and serves them from memory afterwards, keyed by
 * handle id. A failed decode is kept as a null image too, so it is not tried again until pruned.
 */
#include "ui/view/picture_cache.hpp"

#include <QBuffer>
#include <QImageReader>
#include <unordered_set>

namespace client::ui {
namespace {

QImage decode(const std::string& bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Only what is shown is decoded: a huge picture is scaled while it is read.
  const QSize size = reader.size();
  // An 800x600 picture is read as 200x150; for 1000x3 the height divides down to 0 and is raised
  // to 1.
  if (size.isValid() && size.width() > picture_width) {
    reader.setScaledSize(
        QSize(picture_width, std::max(1, size.height() * picture_width / size.width())));
  }
  return reader.read();  // null when the bytes are no picture
}

}  // namespace

const QImage& PictureCache::picture(const ImageHandle& handle) {
  auto it = decoded_.find(handle.id());
  if (it == decoded_.end()) {
    it = decoded_.emplace(handle.id(), Entry{handle.bytes, decode(*handle.bytes)}).first;
  }
  // The map's nodes do not move on insertion, so this reference holds until the entry is pruned.
  return it->second.image;
}

const QImage& PictureCache::placeholder() {
  if (!placeholder_) placeholder_ = QImage(QStringLiteral("assets/loading_image.png"));
  return *placeholder_;
}

void PictureCache::prune(const ImageCache& images) {
  // Stale pictures may stay until the cache outgrows `images`.
  if (decoded_.size() <= images.size()) return;
  std::unordered_set<const void*> live;
  for (const auto& [url, handle] : images)
    live.insert(handle.id());
  std::erase_if(decoded_, [&](const auto& entry) { return !live.contains(entry.first); });
}

}  // namespace client::ui
