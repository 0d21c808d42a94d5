#include "view/picture_cache.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/jpeg_markers.hpp"
#include "view/deadline_device.hpp"

namespace client::view {
namespace {

// The file under the working directory comes first; the copy compiled into the program serves a
// client started anywhere else.
QString placeholder_source() {
  const QString file = QString::fromLatin1(placeholder_path);
  return QFileInfo::exists(file) ? file : QStringLiteral(":/assets/loading_image.png");
}

// The name the toolkit's readers go by.
QByteArray format_name(core::PictureFormat format) {
  switch (format) {
    case core::PictureFormat::png: return QByteArrayLiteral("png");
    case core::PictureFormat::gif: return QByteArrayLiteral("gif");
    case core::PictureFormat::jpeg: return QByteArrayLiteral("jpeg");
    case core::PictureFormat::webp: return QByteArrayLiteral("webp");
  }
  return {};
}

// Reads `bytes` as a picture of at most `size` device pixels, within `time_limit`. A
// header may understate the picture (an icon directory saying 16 x 16 over a PNG of 5600 x 5600):
// whatever the reader brings, nothing larger than `size` is kept, and the full picture goes at
// once. Null when the bytes are no picture, or too costly to decode.
QImage decode(const std::string& bytes, std::optional<core::PictureFormat> format, QSize size,
              std::chrono::milliseconds time_limit) {
  if (format == core::PictureFormat::jpeg &&
      core::count_jpeg_scans(bytes, max_jpeg_scans) > max_jpeg_scans)
    return {};
  DeadlineDevice device(bytes, std::chrono::steady_clock::now() + time_limit);
  device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&device, format ? format_name(*format) : QByteArray());
  reader.setScaledSize(size);
  QImage image = reader.read();
  if (device.expired()) return {};
  if (image.width() > size.width() || image.height() > size.height())
    image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// `size` fitted inside `box`, proportions kept; never enlarged, never below one pixel.
QSize fit(QSize size, QSize box) {
  if (!size.isValid() || size.isEmpty()) return {};
  if (size.width() <= box.width() && size.height() <= box.height()) return size;
  const qint64 w = size.width(), h = size.height();
  if (w * box.height() >= h * box.width())  // the width decides
    return {box.width(), static_cast<int>(std::max<qint64>(1, h * box.width() / w))};
  return {static_cast<int>(std::max<qint64>(1, w * box.height() / h)), box.height()};
}

// The pixels needed to draw `natural` at the logical `shown` size on a display of `ratio`: more
// than the picture has gains nothing.
QSize device_size(QSize natural, QSize shown, qreal ratio) {
  return fit(natural, (QSizeF(shown) * ratio).toSize().expandedTo({1, 1}));
}

struct Header {
  std::optional<core::PictureFormat> format;  // when read by hand
  QSize size;  // declared; empty when none, or larger than `max_picture_pixels`
};

// The header of `bytes`, in a bounded number of steps: by hand for the common formats, and by
// the toolkit from the first `header_prefix` bytes for the others (some of its readers walk the
// whole file for a size: every frame of a GIF, every chunk of a PNG before its pixels).
Header read_header(const std::string& bytes) {
  Header header;
  qint64 width = 0, height = 0;
  if (const auto read = core::read_picture_header(bytes)) {
    header.format = read->format;
    width = read->width;
    height = read->height;
  } else {
    QByteArray data = QByteArray::fromRawData(
        bytes.data(), static_cast<qsizetype>(std::min(bytes.size(), header_prefix)));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer).size();
    width = declared.width();
    height = declared.height();
  }
  if (width > 0 && height > 0 && width * height <= max_picture_pixels)
    header.size = QSize(static_cast<int>(width), static_cast<int>(height));
  return header;
}

// What a picture's pixels count for against the budget.
std::size_t cost(const QImage& image) {
  return image.isNull() ? 0 : static_cast<std::size_t>(image.sizeInBytes());
}

}  // namespace

// Where the decoding threads leave pictures for the GUI thread. The cache holds it; decodings
// hold only a weak reference, so a cache that is gone simply receives nothing.
struct PictureCache::Mailbox {
  struct Decoded {
    const void* id;
    std::weak_ptr<const std::string> bytes;  // tells a reused id from its picture
    qreal ratio;
    QImage image;
    bool skipped = false;  // out of sight when its turn came: not decoded
  };
  std::mutex mutex;
  std::vector<Decoded> decoded;
  bool collection_posted = false;
  std::function<void()> callback;
  std::atomic<std::uint64_t> frame{1};  // the cache's `frame_`, for the decoding threads
};

namespace {

// Whether two weak references name the same bytes (an address may be reused once they go).
bool same_bytes(const std::weak_ptr<const std::string>& a,
                const std::weak_ptr<const std::string>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

PictureCache::PictureCache(runtime::Post post)
    : post_(std::move(post)), mailbox_(std::make_shared<Mailbox>()) {
  pool_.setMaxThreadCount(decoding_threads);
  // The toolkit loads all its image-format plugins (a dozen libraries and theirs) at its first
  // reader, whatever the format: tens of milliseconds, disk reads included. They are loaded
  // here, when the chat screen is made, rather than when the first picture comes into sight in
  // the middle of reading. (Loading them on the pool instead left the Windows build hanging at
  // exit under wine.)
  (void)QImageReader::supportedImageFormats();
}

PictureCache::~PictureCache() {
  pool_.clear();
  pool_.waitForDone();
}

void PictureCache::on_decoded(std::function<void()> callback) {
  mailbox_->callback = std::move(callback);
}

PictureCache::Entry& PictureCache::entry(const core::ImageHandle& handle) {
  auto it = entries_.find(handle.id());
  if (it != entries_.end() && it->second.bytes.lock() != handle.bytes) {
    release(it->second);  // bytes dropped, and their address taken by another picture's
    entries_.erase(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    if (entries_.size() >= std::max<std::size_t>(64, 2 * swept_at_)) forget_dropped();
    const Header header = read_header(*handle.bytes);
    Entry entry{.bytes = handle.bytes,
                .format = header.format,
                .natural = header.size,
                .size = fit(header.size, {picture_width, picture_max_height}),
                .ratio = 0,
                .image = std::nullopt,
                .painted = std::make_shared<std::atomic<std::uint64_t>>(0),
                .place = std::nullopt};
    if (entry.size.isEmpty()) entry.image = QImage();  // no picture: nothing to decode
    it = entries_.emplace(handle.id(), std::move(entry)).first;
  }
  return it->second;
}

// Pictures whose bytes the image cache dropped; run whenever the entries have doubled, so it
// costs O(1) per picture.
void PictureCache::forget_dropped() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.bytes.expired()) {
      release(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  swept_at_ = entries_.size();
}

QSize PictureCache::size(const core::ImageHandle& handle) {
  return entry(handle).size;
}

void PictureCache::start_decoding(Entry& entry, qreal ratio) {
  entry.ratio = ratio;
  // The decoding holds the bytes only while it runs: bytes dropped before their turn are not
  // decoded at all.
  pool_.start([bytes = entry.bytes, format = entry.format, ratio, time_limit = time_limit_,
               size = device_size(entry.natural, entry.size, ratio), painted = entry.painted,
               weak = std::weak_ptr<Mailbox>(mailbox_), post = post_] {
    auto held = bytes.lock();
    if (!held) return;
    // Painted neither in the latest frame nor in the one under way: out of sight by now.
    const bool skipped = [&] {
      const auto mailbox = weak.lock();
      return !mailbox || painted->load(std::memory_order_relaxed) + 1 <
                             mailbox->frame.load(std::memory_order_relaxed);
    }();
    QImage image = skipped ? QImage() : decode(*held, format, size, time_limit);
    const void* id = held.get();
    // Let go before the result can be seen: once it is, bytes the image cache drops are freed
    // at once, not when this thread gets round to ending the job.
    held.reset();
    const auto mailbox = weak.lock();
    if (!mailbox) return;
    std::lock_guard lock(mailbox->mutex);
    mailbox->decoded.push_back({id, bytes, ratio, std::move(image), skipped});
    if (std::exchange(mailbox->collection_posted, true)) return;
    post([weak] {
      if (const auto mailbox = weak.lock(); mailbox && mailbox->callback) mailbox->callback();
    });
  });
}
PictureCache::Picture PictureCache::picture(const core::ImageHandle& handle,
                                            qreal device_pixel_ratio) {
  Entry& found = entry(handle);
  found.painted->store(frame_, std::memory_order_relaxed);
  if (found.place) order_.splice(order_.end(), order_, *found.place);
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
    const auto it = entries_.find(result.id);
    // Only for the same bytes: an id may have gone to another picture meanwhile. A result for a
    // ratio no longer wanted only fills a gap; it never replaces the picture at the wanted ratio.
    if (it == entries_.end() || !same_bytes(it->second.bytes, result.bytes)) continue;
    Entry& entry = it->second;
    if (result.skipped) {
      if (result.ratio == entry.ratio) entry.ratio = 0;  // asked for again, started again
      continue;
    }
    if (result.ratio == entry.ratio || !entry.image)
      keep_pixels(it->first, entry, std::move(result.image));
  }
}

void PictureCache::keep_pixels(const void* id, Entry& entry, QImage image) {
  release(entry);
  entry.image = std::move(image);
  held_ += cost(*entry.image);
  if (cost(*entry.image) > 0) entry.place = order_.insert(order_.end(), id);
}

// Takes `entry` out of the accounting; its pixels, if any, stay until the entry goes.
void PictureCache::release(Entry& entry) {
  if (entry.image) held_ -= cost(*entry.image);
  if (entry.place) order_.erase(*entry.place);
  entry.place.reset();
}

void PictureCache::drop_pixels(Entry& entry) {
  release(entry);
  entry.image.reset();
  entry.ratio = 0;  // asked for again, it is decoded again
}

void PictureCache::end_frame() {
  for (auto it = order_.begin(); held_ > budget_ && it != order_.end();) {
    Entry& entry = entries_.at(*it++);  // before `drop_pixels` takes the node out
    if (entry.painted->load(std::memory_order_relaxed) != frame_) drop_pixels(entry);
  }
  mailbox_->frame.store(++frame_, std::memory_order_relaxed);
}

QSize PictureCache::placeholder_size() {
  if (!placeholder_natural_) {
    placeholder_natural_ = QImageReader(placeholder_source()).size();
  }
  return fit(*placeholder_natural_, {placeholder_width, picture_max_height});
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
  forget_dropped();
  if (entries_.size() <= images.size()) return;
  std::unordered_set<const void*> live;
  for (const auto& [url, handle] : images)
    live.insert(handle.id());
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (live.contains(it->first)) {
      ++it;
    } else {
      release(it->second);
      it = entries_.erase(it);
    }
  }
}

std::size_t PictureCache::pixel_bytes() const {
  std::size_t bytes = placeholder_ ? static_cast<std::size_t>(placeholder_->sizeInBytes()) : 0;
  for (const auto& [id, entry] : entries_) {
    if (entry.image) bytes += static_cast<std::size_t>(entry.image->sizeInBytes());
  }
  return bytes;
}

}  // namespace client::view
