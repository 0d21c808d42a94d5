#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include "picture_cache.hpp"

namespace client::ui {
namespace {

ImageHandle png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {std::make_shared<const std::string>(bytes.constData(), bytes.size())};
}

TEST(PictureCache, SizeAtOnceAndPixelsFromAWorker) {
  PictureCache cache;
  int notified = 0;
  cache.on_decoded([&] { ++notified; });
  const auto handle = png(96, 64);
  EXPECT_EQ(cache.picture(handle).size, QSize(96, 64));  // narrower than 200: its own size
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 10'000));
  EXPECT_EQ(cache.picture(handle).image->size(), QSize(96, 64));
  EXPECT_GE(notified, 1);
}

TEST(PictureCache, WidePicturesAreDecodedScaledToTheShownWidth) {
  PictureCache cache;
  const auto handle = png(4000, 1000);
  EXPECT_EQ(cache.picture(handle).size, QSize(200, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cache.picture(handle).image != nullptr; }, 10'000));
  EXPECT_EQ(cache.picture(handle).image->size(), QSize(200, 50));
}

TEST(PictureCache, BytesThatAreNoPictureAreDrawnAsNothing) {
  PictureCache cache;
  for (const char* bytes : {"", "<html>404 Not Found</html>", "\x89PNG\r\n\x1a\n truncated"}) {
    const ImageHandle handle{std::make_shared<const std::string>(bytes)};
    const auto picture = cache.picture(handle);
    EXPECT_TRUE(picture.size.isEmpty()) << bytes;
    EXPECT_EQ(picture.image, nullptr) << bytes;
  }
}

TEST(PictureCache, PruningKeepsPicturesStillInUse) {
  PictureCache cache;
  ImageCache images{{"a", png(10, 10)}};
  const auto gone = png(20, 20);
  cache.picture(images.at("a"));
  cache.picture(gone);
  cache.prune(images);
  EXPECT_EQ(cache.picture(images.at("a")).size, QSize(10, 10));
}

}  // namespace
}  // namespace client::ui
