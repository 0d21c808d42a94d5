#include "picture_cache.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace client::ui {
namespace {

// Reads `bytes` as a picture at `size` (already scaled to the width shown).
QImage decode(const std::string& bytes, QSize size) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (reader.size() != size) reader.setScaledSize(size);
  return reader.read();  // null when the bytes are no picture
}

// Scaled down to `width` when wider, else as it is; proportions kept.
QSize fit_width(QSize size, int width) {
  if (!size.isValid() || size.isEmpty()) return {};
  if (size.width() <= width) return size;
  return {width, std::max(1, size.height() * width / size.width())};
}

// The size a picture will be drawn at, from its header alone; empty when it is none or too large.
QSize header_size(const std::string& bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  const QSize declared = QImageReader(&buffer).size();
  if (qint64{declared.width()} * declared.height() > max_picture_pixels) return {};
  return fit_width(declared, picture_width);
}

}  // namespace

// Where worker threads leave decoded pictures for the GUI thread. The cache holds it; workers hold
// only a weak reference, so a cache that is gone simply receives nothing.
struct PictureCache::Mailbox {
  struct Decoded {
    std::shared_ptr<const std::string> bytes;
    QImage image;
  };
  std::mutex mutex;
  std::vector<Decoded> decoded;
  bool collection_posted = false;
  std::function<void()> callback;
};

PictureCache::PictureCache() : mailbox_(std::make_shared<Mailbox>()) {}

PictureCache::~PictureCache() = default;

void PictureCache::on_decoded(std::function<void()> callback) {
  mailbox_->callback = std::move(callback);
}

PictureCache::Picture PictureCache::picture(const ImageHandle& handle) {
  auto it = entries_.find(handle.id());
  if (it == entries_.end()) {
    Entry entry{handle.bytes, header_size(*handle.bytes), std::nullopt};
    if (entry.size.isEmpty()) {
      entry.image = QImage();  // no picture: nothing to decode
    } else {
      QThreadPool::globalInstance()->start(
          [bytes = handle.bytes, size = entry.size, weak = std::weak_ptr<Mailbox>(mailbox_)] {
            QImage image = decode(*bytes, size);
            const auto mailbox = weak.lock();
            if (!mailbox) return;
            std::lock_guard lock(mailbox->mutex);
            mailbox->decoded.push_back({bytes, std::move(image)});
            if (std::exchange(mailbox->collection_posted, true)) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                  if (const auto mailbox = weak.lock(); mailbox && mailbox->callback) {
                    mailbox->callback();
                  }
                },
                Qt::QueuedConnection);
          });
    }
    it = entries_.emplace(handle.id(), std::move(entry)).first;
  }
  take_decoded();
  const Entry& entry = it->second;
  return {entry.size, entry.image && !entry.image->isNull() ? &*entry.image : nullptr};
}

void PictureCache::take_decoded() {
  std::vector<Mailbox::Decoded> arrived;
  {
    std::lock_guard lock(mailbox_->mutex);
    arrived.swap(mailbox_->decoded);
    mailbox_->collection_posted = false;
  }
  for (auto& result : arrived) {
    const auto it = entries_.find(result.bytes.get());
    // The same bytes: an entry pruned meanwhile cannot have lent its id to another picture,
    // since the result itself kept those bytes alive.
    if (it != entries_.end() && it->second.bytes == result.bytes) {
      it->second.image = std::move(result.image);
    }
  }
}

PictureCache::Picture PictureCache::placeholder() {
  if (!placeholder_) placeholder_ = QImage(QStringLiteral("assets/loading_image.png"));
  if (placeholder_->isNull()) return {{}, nullptr};
  return {fit_width(placeholder_->size(), placeholder_width), &*placeholder_};
}

void PictureCache::prune(const ImageCache& images) {
  if (entries_.size() <= images.size()) return;
  std::unordered_set<const void*> live;
  for (const auto& [url, handle] : images)
    live.insert(handle.id());
  std::erase_if(entries_, [&](const auto& entry) { return !live.contains(entry.first); });
}

}  // namespace client::ui
