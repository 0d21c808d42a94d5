/*
 * Converts between 64-bit content offsets and int scroll bar values, clamping input to its range
 * first. When scaled, one bar value can stand for several pixels, so a round trip may land on a
 * nearby pixel.
 */
#include "view/scroll_mapping.hpp"

#include <algorithm>
#include <cmath>

namespace client::view {

int ScrollMapping::to_bar(qint64 offset) const {
  offset = std::clamp<qint64>(offset, 0, maximum_);
  if (!scaled()) return static_cast<int>(offset);
  if (offset == maximum_) return bar_limit;
  // In long double: offset * bar_limit would overflow 64 bits.
  const long double share = static_cast<long double>(offset) / static_cast<long double>(maximum_);
  return std::clamp(static_cast<int>(std::llround(share * bar_limit)), 0, bar_limit);
}

qint64 ScrollMapping::from_bar(int value) const {
  value = std::clamp(value, 0, bar_maximum());
  if (!scaled()) return value;
  // Returned directly, since a large maximum_ can lose its low digits as a floating-point number.
  if (value == bar_limit) return maximum_;
  const long double share = static_cast<long double>(value) / bar_limit;
  return std::clamp<qint64>(std::llround(share * static_cast<long double>(maximum_)), 0, maximum_);
}

int ScrollMapping::bar_step(qint64 pixels) const {
  pixels = std::max<qint64>(pixels, 1);
  if (!scaled()) return static_cast<int>(std::min<qint64>(pixels, bar_limit));
  const long double share = static_cast<long double>(pixels) / static_cast<long double>(maximum_);
  // With a maximum of 2^32, 800 pixels give 200; with 2^41 they round to 0 and are raised to 1.
  return std::clamp(static_cast<int>(std::llround(share * bar_limit)), 1, bar_limit);
}

}  // namespace client::view
