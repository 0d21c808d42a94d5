#pragma once

// Encoded pictures for the widget tests: a plain PNG of a given size and colour.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include "support/sample_data.hpp"

namespace client::testing {

inline core::ImageHandle png(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return image_of(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace client::testing
