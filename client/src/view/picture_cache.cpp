#include "view/picture_cache.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QThreadPool>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace client::view {
namespace {

// The file under the working directory comes first; the copy compiled into the program serves a
// client started anywhere else.
QString placeholder_source() {
  const QString file = QString::fromLatin1(placeholder_path);
  return QFileInfo::exists(file) ? file : QStringLiteral(":/assets/loading_image.png");
}

// Reads `bytes` as a picture at `size` in device pixels.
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

// The pixels needed to draw `natural` at the logical `shown` size on a display of `ratio`: more
// than the picture has gains nothing.
QSize device_size(QSize natural, QSize shown, qreal ratio) {
  const QSize wanted = (QSizeF(shown) * ratio).toSize();
  if (wanted.width() >= natural.width() || wanted.height() >= natural.height()) return natural;
  return wanted.expandedTo({1, 1});
}

// The size the header declares; empty when it is none or larger than `max_picture_pixels`.
QSize header_size(const std::string& bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  const QSize declared = QImageReader(&buffer).size();
  if (qint64{declared.width()} * declared.height() > max_picture_pixels) return {};
  return declared;
}

}  // namespace

// Where worker threads leave decoded pictures for the GUI thread. The cache holds it; workers hold
// only a weak reference, so a cache that is gone simply receives nothing.
struct PictureCache::Mailbox {
  struct Decoded {
    std::shared_ptr<const std::string> bytes;
    qreal ratio;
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

PictureCache::Entry& PictureCache::entry(const core::ImageHandle& handle) {
  auto it = entries_.find(handle.id());
  if (it == entries_.end()) {
    const QSize natural = header_size(*handle.bytes);
    Entry entry{handle.bytes, natural, fit_width(natural, picture_width), 0, std::nullopt};
    if (entry.size.isEmpty()) entry.image = QImage();  // no picture: nothing to decode
    it = entries_.emplace(handle.id(), std::move(entry)).first;
  }
  return it->second;
}

QSize PictureCache::size(const core::ImageHandle& handle) {
  return entry(handle).size;
}

void PictureCache::start_decoding(Entry& entry, qreal ratio) {
  entry.ratio = ratio;
  QThreadPool::globalInstance()->start([bytes = entry.bytes, ratio,
                                        size = device_size(entry.natural, entry.size, ratio),
                                        weak = std::weak_ptr<Mailbox>(mailbox_)] {
    QImage image = decode(*bytes, size);
    const auto mailbox = weak.lock();
    if (!mailbox) return;
    std::lock_guard lock(mailbox->mutex);
    mailbox->decoded.push_back({bytes, ratio, std::move(image)});
    if (std::exchange(mailbox->collection_posted, true)) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
          if (const auto mailbox = weak.lock(); mailbox && mailbox->callback) mailbox->callback();
        },
        Qt::QueuedConnection);
  });
}

PictureCache::Picture PictureCache::picture(const core::ImageHandle& handle,
                                            qreal device_pixel_ratio) {
  Entry& found = entry(handle);
  if (!found.size.isEmpty() && found.ratio != device_pixel_ratio) {
    start_decoding(found, device_pixel_ratio);
  }
  take_decoded();
  return {found.size, found.image && !found.image->isNull() ? &*found.image : nullptr};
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
    // since the result itself kept those bytes alive. A result for a ratio no longer wanted
    // only fills a gap; it never replaces the picture at the wanted ratio.
    if (it == entries_.end() || it->second.bytes != result.bytes) continue;
    Entry& entry = it->second;
    if (result.ratio == entry.ratio || !entry.image) entry.image = std::move(result.image);
  }
}

QSize PictureCache::placeholder_size() {
  if (!placeholder_natural_) {
    placeholder_natural_ = QImageReader(placeholder_source()).size();
  }
  return fit_width(*placeholder_natural_, placeholder_width);
}

PictureCache::Picture PictureCache::placeholder(qreal device_pixel_ratio) {
  const QSize size = placeholder_size();
  if (!placeholder_ || placeholder_ratio_ != device_pixel_ratio) {
    QImageReader reader(placeholder_source());
    reader.setScaledSize(device_size(*placeholder_natural_, size, device_pixel_ratio));
    placeholder_ = reader.read();
    placeholder_ratio_ = device_pixel_ratio;
  }
  if (placeholder_->isNull()) return {{}, nullptr};
  return {size, &*placeholder_};
}

void PictureCache::prune(const core::ImageCache& images) {
  if (entries_.size() <= images.size()) return;
  std::unordered_set<const void*> live;
  for (const auto& [url, handle] : images)
    live.insert(handle.id());
  std::erase_if(entries_, [&](const auto& entry) { return !live.contains(entry.first); });
}

}  // namespace client::view
