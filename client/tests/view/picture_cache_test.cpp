#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "core/jpeg_markers.hpp"
#include "core/picture_header.hpp"
#include "support/sample_pictures.hpp"
#include "support/view_probes.hpp"
#include "view/deadline_device.hpp"
#include "view/picture_cache.hpp"

namespace client::view {
namespace {

using testing::png;

TEST(PictureCache, SizeAtOnceAndPixelsFromAWorker) {
  PictureCache cache;
  int notified = 0;
  cache.on_decoded([&] { ++notified; });
  const auto handle = png(96, 64);
  EXPECT_EQ(cache.picture(handle).size, QSize(96, 64));  // narrower than 200: its own size
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 10'000));
  EXPECT_EQ(cache.picture(handle).image->size(), QSize(96, 64));
  // The pixels may be taken before the queued notice has run: it comes all the same.
  EXPECT_TRUE(QTest::qWaitFor([&] { return notified >= 1; }, 10'000));
}

TEST(PictureCache, DecodedPicturesAreAnnouncedThroughTheGivenPost) {
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  PictureCache cache([&](std::function<void()> work) {
    const std::lock_guard lock(mutex);
    posted.push_back(std::move(work));
  });
  int notified = 0;
  cache.on_decoded([&] { ++notified; });
  const auto handle = png(96, 64);
  cache.picture(handle);
  const auto waiting = [&] {
    const std::lock_guard lock(mutex);
    return posted.size();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return waiting() > 0; }, 10'000));
  QTest::qWait(50);  // nothing reaches the GUI thread by any other way meanwhile
  EXPECT_EQ(notified, 0);
  std::vector<std::function<void()>> work;
  {
    const std::lock_guard lock(mutex);
    work.swap(posted);
  }
  for (auto& item : work)
    item();
  EXPECT_EQ(notified, 1);
}

TEST(PictureCache, WidePicturesAreDecodedScaledToTheShownWidth) {
  PictureCache cache;
  const auto handle = png(4000, 1000);
  EXPECT_EQ(cache.picture(handle).size, QSize(200, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 10'000));
  EXPECT_EQ(cache.picture(handle).image->size(), QSize(200, 50));
}

TEST(PictureCache, ScaledDisplaysGetDevicePixelsUpToWhatThePictureHas) {
  PictureCache cache;
  const struct {
    QSize natural;
    qreal ratio;
    QSize shown;
    QSize decoded;
  } cases[] = {
      {{4000, 1000}, 2, {200, 50}, {400, 100}},
      {{4000, 1000}, 1.5, {200, 50}, {300, 75}},
      {{300, 150}, 2, {200, 100}, {300, 150}},  // no more pixels than the picture has
      {{96, 64}, 2, {96, 64}, {96, 64}},
  };
  for (const auto& c : cases) {
    const auto handle = png(c.natural.width(), c.natural.height());
    EXPECT_EQ(cache.size(handle), c.shown);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cache.picture(handle, c.ratio).image != nullptr; }, 10'000));
    EXPECT_EQ(cache.picture(handle, c.ratio).size, c.shown);
    EXPECT_EQ(cache.picture(handle, c.ratio).image->size(), c.decoded) << c.natural.width();
  }
}

TEST(PictureCache, AChangedRatioDecodesAgainAndShowsTheOldPixelsMeanwhile) {
  PictureCache cache;
  const auto handle = png(800, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle, 1).image != nullptr; }, 10'000));
  EXPECT_NE(cache.picture(handle, 2).image, nullptr);  // the old pixels until the new ones come
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return cache.picture(handle, 2).image->size() == QSize(400, 200); }, 10'000));
}

TEST(PictureCache, ThePlaceholderIsReadAtTheDevicePixelWidth) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("assets"));
  QImage file(64, 64, QImage::Format_ARGB32);
  file.fill(Qt::gray);
  ASSERT_TRUE(file.save(dir.filePath("assets/loading_image.png")));
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());

  PictureCache cache;
  EXPECT_EQ(cache.placeholder_size(), QSize(20, 20));
  const auto at_one = cache.placeholder(1);
  ASSERT_NE(at_one.image, nullptr);
  EXPECT_EQ(at_one.size, QSize(20, 20));
  EXPECT_EQ(at_one.image->size(), QSize(20, 20));
  const auto at_two = cache.placeholder(2);
  ASSERT_NE(at_two.image, nullptr);
  EXPECT_EQ(at_two.size, QSize(20, 20));
  EXPECT_EQ(at_two.image->size(), QSize(40, 40));
  QDir::setCurrent(before);
}

// A placeholder file under the working directory comes first; without one, the copy compiled
// into the program (64 x 64) is shown.
TEST(PictureCache, ThePlaceholderFileComesFirstAndTheCompiledInCopyServesElsewhere) {
  struct Case {
    const char* name;
    QSize file;  // empty: no file
    QSize shown;
  };
  for (const Case& c : {Case{"own file", {40, 20}, {20, 10}}, Case{"no file", {}, {20, 20}}}) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!c.file.isEmpty()) {
      ASSERT_TRUE(QDir(dir.path()).mkdir("assets"));
      QImage file(c.file, QImage::Format_ARGB32);
      file.fill(Qt::gray);
      ASSERT_TRUE(file.save(dir.filePath("assets/loading_image.png")));
    }
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    PictureCache cache;
    const QSize size = cache.placeholder_size();
    const auto picture = cache.placeholder(1);
    QDir::setCurrent(before);
    EXPECT_EQ(size, c.shown) << c.name;
    ASSERT_NE(picture.image, nullptr) << c.name;
    EXPECT_EQ(picture.image->size(), c.shown) << c.name;
  }
}

TEST(PictureCache, BytesThatAreNoPictureAreDrawnAsNothing) {
  PictureCache cache;
  for (const char* bytes : {"", "<html>404 Not Found</html>", "\x89PNG\r\n\x1a\n truncated"}) {
    const core::ImageHandle handle{std::make_shared<const std::string>(bytes)};
    const auto picture = cache.picture(handle);
    EXPECT_TRUE(picture.size.isEmpty()) << bytes;
    EXPECT_EQ(picture.image, nullptr) << bytes;
  }
}

// A small JPEG whose frame header is rewritten to declare `width` x `height`: a few bytes that
// would cost gigabytes to decode.
core::ImageHandle jpeg_declaring(int width, int height, bool progressive) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  const auto frame = bytes.indexOf(progressive ? "\xff\xc2" : "\xff\xc0");
  EXPECT_GE(frame, 0);
  // Marker, length (2), precision (1), then height and width, big-endian.
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xff);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xff);
  return {std::make_shared<const std::string>(bytes.constData(), bytes.size())};
}

TEST(PictureCache, PicturesDeclaringTooManyPixelsAreDrawnAsNothing) {
  struct Case {
    int width, height;
    bool progressive;
    QSize drawn;  // empty: nothing
  };
  const Case cases[] = {
      {30000, 30000, true, {}},     {30000, 30000, false, {}},       {64001, 1000, true, {}},
      {300, 150, true, {200, 100}}, {8000, 8000, false, {200, 200}},  // exactly the bound: still a
                                                                      // picture
  };
  for (const auto& c : cases) {
    PictureCache cache;
    const auto picture = cache.picture(jpeg_declaring(c.width, c.height, c.progressive));
    EXPECT_EQ(picture.size, c.drawn) << c.width << " x " << c.height;
    if (c.drawn.isEmpty()) {
      EXPECT_EQ(picture.image, nullptr);
    }
  }
}

// `image` written as `format` by the toolkit.
std::string written(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image)) << format;
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QImage noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
  return image;
}

// A GIF of one 1 x 1 frame at (left, top), on a logical screen of `screen`.
std::string gif(QSize screen, int left, int top) {
  std::string bytes = "GIF89a";
  const auto put16 = [&](int v) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  };
  put16(screen.width()), put16(screen.height());
  bytes += std::string("\x80\0\0\0\0\0\xff\xff\xff", 9);  // two colours
  bytes += ',', put16(left), put16(top), put16(1), put16(1);
  bytes += std::string("\0\x02\x02\x44\x01\0;", 7);
  return bytes;
}

// The sizes read by hand are the toolkit's reader's, for what real writers produce.
TEST(PictureCache, HeadersReadByHandAgreeWithTheToolkit) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"png", written(noise(123, 45), "png")},
      {"jpeg", written(noise(67, 89), "jpeg")},
      {"progressive jpeg", written(noise(300, 7), "jpeg", true)},
      {"gif", gif({20, 10}, 0, 0)},
      {"gif on an empty screen", gif({0, 0}, 4, 5)},
      {"gif on a screen far larger than its frame", gif({5000, 4000}, 2, 3)},
  };
  // WebP is a plugin of its own: where the tests run without it, the toolkit has no reader to
  // agree with.
  if (QImageWriter::supportedImageFormats().contains("webp")) {
    cases.push_back({"webp", written(noise(31, 17), "webp")});
  }
  for (const auto& c : cases) {
    const auto header = core::read_picture_header(c.bytes);
    ASSERT_TRUE(header) << c.name;
    QByteArray data =
        QByteArray::fromRawData(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize toolkit = QImageReader(&buffer).size();
    EXPECT_EQ(QSize(static_cast<int>(header->width), static_cast<int>(header->height)), toolkit)
        << c.name;
  }
}

// A progressive JPEG with its last scan written `extra` more times: each scan is a pass over the
// whole picture, so a peer can make a small file cost minutes.
core::ImageHandle jpeg_with_more_scans(int extra) {
  std::string bytes = written(noise(64, 64), "jpeg", true);
  const auto last_scan = bytes.rfind("\xff\xda");
  const auto end = bytes.rfind("\xff\xd9");
  const std::string scan = bytes.substr(last_scan, end - last_scan);
  std::string more;
  for (int i = 0; i < extra; ++i)
    more += scan;
  bytes.insert(end, more);
  return {std::make_shared<const std::string>(std::move(bytes))};
}

TEST(PictureCache, JpegsOfMoreScansThanEncodersWriteAreNotDecoded) {
  const auto as_written = jpeg_with_more_scans(0);
  const auto written_scans = core::count_jpeg_scans(*as_written.bytes, max_jpeg_scans);
  ASSERT_GE(written_scans, 2u);  // the toolkit's writer follows libjpeg's script
  ASSERT_LE(written_scans, max_jpeg_scans);
  const struct {
    std::size_t scans;
    bool decodes;
  } cases[] = {{written_scans, true}, {max_jpeg_scans, true}, {max_jpeg_scans + 1, false}};
  for (const auto& c : cases) {
    PictureCache cache;
    const auto handle = jpeg_with_more_scans(static_cast<int>(c.scans - written_scans));
    ASSERT_EQ(core::count_jpeg_scans(*handle.bytes, max_jpeg_scans + 1), c.scans);
    EXPECT_EQ(cache.picture(handle).size, QSize(64, 64)) << c.scans;  // its size stands
    PictureCacheProbe::decoding_pool(cache).waitForDone();
    EXPECT_EQ(cache.picture(handle).image != nullptr, c.decodes) << c.scans << " scans";
  }
}

// The decoder reads through a device that stops answering at the deadline: a decoding that has
// not ended by then fails at its next read, and what it returned is not kept.
TEST(PictureCache, ADecodingPastItsTimeIsDrawnAsNothing) {
  const std::string bytes = written(noise(300, 200), "png");
  for (const bool past : {false, true}) {
    DeadlineDevice device(bytes, std::chrono::steady_clock::now() +
                                     (past ? std::chrono::hours(-1) : std::chrono::hours(1)));
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&device, "png");
    EXPECT_EQ(reader.read().isNull(), past);
    EXPECT_EQ(device.expired(), past);
  }
  // A progressive JPEG is read scan by scan, and a reader that fails mid-way hands the decoder
  // an end of image: it returns what the scans so far give, which is not kept.
  PictureCache cache;
  PictureCacheProbe::set_time_limit(cache, std::chrono::milliseconds(2));
  const core::ImageHandle late{
      std::make_shared<const std::string>(written(noise(1500, 1000), "jpeg", true))};
  EXPECT_EQ(cache.picture(late).size, QSize(200, 133));
  PictureCacheProbe::decoding_pool(cache).waitForDone();
  EXPECT_EQ(cache.picture(late).image, nullptr);
  EXPECT_EQ(cache.picture(late).size, QSize(200, 133));
  // The next picture in the queue is decoded as ever.
  PictureCacheProbe::set_time_limit(cache, decoding_time_limit);
  const auto next = png(30, 20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return cache.picture(next).image != nullptr; }, 10'000));
}

// Decoded pixels beyond the budget go at the end of a frame, least recently painted first, except
// those painted in that frame; a picture asked for again is decoded again at the same size.
TEST(PictureCache, PixelsBeyondTheBudgetGoLeastRecentlyPaintedFirst) {
  PictureCache cache;
  const core::ImageHandle a = png(100, 100), b = png(100, 101), c = png(100, 102),
                          d = png(100, 103);
  const auto decoded = [&](const core::ImageHandle& handle) {
    return QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 10'000);
  };
  for (const auto* handle : {&a, &b, &c, &d})
    ASSERT_TRUE(decoded(*handle));
  const std::size_t all = PictureCacheProbe::pixel_bytes(cache);
  const std::size_t budget = all * 5 / 8;  // two and a half pictures
  PictureCacheProbe::set_budget(cache, budget);
  cache.end_frame();  // all four painted in this frame: all stay, beyond the budget
  EXPECT_EQ(PictureCacheProbe::pixel_bytes(cache), all);

  cache.picture(b);
  cache.picture(d);
  cache.end_frame();  // a, then c go (b and d were painted), till the rest fits
  EXPECT_LE(PictureCacheProbe::pixel_bytes(cache), budget);
  const auto holds = [&](const core::ImageHandle& handle) {
    return PictureCacheProbe::holds_pixels(cache, handle);
  };
  EXPECT_FALSE(holds(a));
  EXPECT_TRUE(holds(b));
  EXPECT_FALSE(holds(c));
  EXPECT_TRUE(holds(d));
  EXPECT_EQ(cache.picture(a).size, QSize(100, 100));  // asked for again: decoded again
  ASSERT_TRUE(decoded(a));
  EXPECT_EQ(cache.picture(a).image->size(), QSize(100, 100));
}

// Takes every thread of a decoding pool until opened (at the latest when it goes), so that the
// decodings asked for meanwhile wait their turn.
class BusyPool {
 public:
  explicit BusyPool(QThreadPool& pool) {
    for (int i = 0; i < decoding_threads; ++i) {
      pool.start([this] {
        std::unique_lock lock(mutex_);
        ++blocked_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
      });
    }
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return blocked_ == decoding_threads; });
  }
  ~BusyPool() { open(); }
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;

  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  int blocked_ = 0;
};

// After a fast scroll the pictures in sight do not wait behind those scrolled past: a decoding
// whose turn comes when its picture was not painted in the latest frame is skipped, and started
// again when the picture is asked for again.
TEST(PictureCache, DecodingsOfPicturesScrolledPastAreSkipped) {
  PictureCache cache;
  BusyPool gate(PictureCacheProbe::decoding_pool(cache));
  const auto passed = png(100, 100), in_sight = png(100, 50);
  cache.picture(passed);
  cache.end_frame();
  cache.picture(in_sight);
  cache.end_frame();  // `passed` was not painted in this frame
  gate.open();
  PictureCacheProbe::decoding_pool(cache).waitForDone();
  EXPECT_NE(cache.picture(in_sight).image, nullptr);  // takes in what the pool left
  EXPECT_FALSE(PictureCacheProbe::holds_pixels(cache, passed));
  EXPECT_TRUE(QTest::qWaitFor([&] { return cache.picture(passed).image != nullptr; }, 10'000));
}

// An icon whose directory says `declared` x `declared` over a PNG of `actual` x `actual`.
core::ImageHandle lying_icon(int declared, int actual) {
  QImage image(actual, actual, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QByteArray icon;
  const auto put16 = [&](int v) {
    icon.append(static_cast<char>(v & 0xff));
    icon.append(static_cast<char>((v >> 8) & 0xff));
  };
  const auto put32 = [&](qint64 v) {
    put16(static_cast<int>(v & 0xffff));
    put16(static_cast<int>((v >> 16) & 0xffff));
  };
  put16(0), put16(1), put16(1);  // reserved, type: icon, one image
  icon.append(static_cast<char>(declared)).append(static_cast<char>(declared));
  icon.append('\0').append('\0');  // no palette, reserved
  put16(1), put16(32);             // planes, bits per pixel
  put32(png.size()), put32(22);    // its bytes, where they start
  icon.append(png);
  return {std::make_shared<const std::string>(icon.constData(), icon.size())};
}

// The 54 bytes of a BMP header declaring `width` x `height` pixels, and no pixels.
core::ImageHandle bmp_header(qint32 width, qint32 height) {
  QByteArray bytes;
  const auto put = [&](qint64 v, int size) {
    for (int i = 0; i < size; ++i)
      bytes.append(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  bytes.append("BM");
  put(54 + qint64{4} * width * height, 4), put(0, 4), put(54, 4);    // file size, reserved, offset
  put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(32, 2);  // info header
  put(0, 4), put(0, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  return {std::make_shared<const std::string>(bytes.constData(), bytes.size())};
}

// What a hostile picture server's bodies cost: whatever the header says, the size shown stays
// inside 200 x 600 and the pixels kept inside the shown size in device pixels.
TEST(PictureCache, HostilePicturesCostNoMoreThanTheyShow) {
  const struct {
    const char* name;
    core::ImageHandle handle;
    QSize shown;
    bool decodes;
  } cases[] = {
      {"icon saying 16 x 16 over 1 000 x 1 000", lying_icon(16, 1000), {16, 16}, true},
      {"tall picture", png(10, 20'000), {1, 600}, true},
      {"very tall picture", png(300, 2'000), {90, 600}, true},
      {"1 x 1 000 000 header", bmp_header(1, 1'000'000), {1, 600}, false},
      {"wide picture", png(4'000, 1'000), {200, 50}, true},
  };
  for (const auto& c : cases) {
    for (const qreal ratio : {1.0, 2.0}) {
      PictureCache cache;
      EXPECT_EQ(cache.size(c.handle), c.shown) << c.name;
      const QSize device = (QSizeF(c.shown) * ratio).toSize();
      if (c.decodes) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(c.handle, ratio).image != nullptr; },
                                    20'000))
            << c.name;
        const QSize decoded = cache.picture(c.handle, ratio).image->size();
        EXPECT_LE(decoded.width(), device.width()) << c.name << " at " << ratio;
        EXPECT_LE(decoded.height(), device.height()) << c.name << " at " << ratio;
      } else {
        cache.picture(c.handle, ratio);
        PictureCacheProbe::decoding_pool(cache).waitForDone();
        cache.picture(c.handle, ratio);
      }
      EXPECT_LE(PictureCacheProbe::pixel_bytes(cache),
                std::size_t(device.width()) * device.height() * 4)
          << c.name << " at " << ratio;
    }
  }
}

// Pictures decode on the cache's own pool, a bounded number at a time, so Qt's global pool
// (which painting uses to scale and convert) is never busy with them, and asking for a picture
// never waits on a decoding.
TEST(PictureCache, DecodingUsesItsOwnBoundedPoolAndNeverHoldsUpThePainter) {
  QThreadPool::globalInstance()->waitForDone();
  PictureCache cache;
  ASSERT_EQ(PictureCacheProbe::decoding_pool(cache).maxThreadCount(), decoding_threads);
  BusyPool gate(PictureCacheProbe::decoding_pool(cache));  // both decoding threads taken
  std::vector<core::ImageHandle> handles;
  for (int i = 0; i < 8; ++i)
    handles.push_back(png(1'000 + i, 1'000));
  for (const auto& handle : handles) {
    const auto picture = cache.picture(handle);  // returns at once: no pixels yet
    EXPECT_EQ(picture.size, QSize(200, 200 * 1'000 / (1'000 + (&handle - handles.data()))));
    EXPECT_EQ(picture.image, nullptr);
  }
  EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
  EXPECT_LE(PictureCacheProbe::decoding_pool(cache).activeThreadCount(), decoding_threads);
  gate.open();
  for (const auto& handle : handles)
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 20'000));
}

// A picture dropped from the image cache (replaced under its address, or evicted) frees its
// bytes at once: the picture cache holds them only weakly.
TEST(PictureCache, DroppedPicturesFreeTheirBytesAtOnce) {
  PictureCache cache;
  core::ImageCache images;
  images.emplace("a", png(300, 300));
  const std::weak_ptr<const std::string> first = images.at("a").bytes;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return cache.picture(images.at("a")).image != nullptr; }, 10'000));
  images.emplace("a", png(100, 100));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(cache.size(images.at("a")), QSize(100, 100));
  cache.prune(images);
  EXPECT_EQ(PictureCacheProbe::pictures(cache), 1u);
}

TEST(PictureCache, PruningKeepsPicturesStillInUse) {
  PictureCache cache;
  core::ImageCache images;
  images.emplace("a", png(10, 10));
  const auto gone = png(20, 20);
  cache.picture(images.at("a"));
  cache.picture(gone);
  cache.prune(images);
  EXPECT_EQ(cache.picture(images.at("a")).size, QSize(10, 10));
}

}  // namespace
}  // namespace client::view
