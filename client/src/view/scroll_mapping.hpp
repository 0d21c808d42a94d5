#pragma once

#include <QtGlobal>

namespace client::view {

// Content offsets are 64-bit (a hostile server can make a history taller than 2^31 pixels), a
// scroll bar's value is an int. Up to `bar_limit` the bar counts pixels; beyond, it covers the
// same range in proportion, and both ends map exactly: the bar's top is the first pixel, its
// bottom the last.
class ScrollMapping {
 public:
  // Leaves Qt room to add a page step to the bar's maximum without overflow.
  static constexpr int bar_limit = 1 << 30;

  // The content scrolls over [0, maximum]; a negative maximum counts as 0.
  explicit ScrollMapping(qint64 maximum) : maximum_(maximum > 0 ? maximum : 0) {}

  qint64 maximum() const { return maximum_; }
  int bar_maximum() const { return maximum_ > bar_limit ? bar_limit : static_cast<int>(maximum_); }

  // The bar's value for a content offset (clamped to the range), and back.
  int to_bar(qint64 offset) const;
  qint64 from_bar(int value) const;
  // A distance in pixels (a page) in bar units, at least 1.
  int bar_step(qint64 pixels) const;

 private:
  bool scaled() const { return maximum_ > bar_limit; }
  qint64 maximum_;
};

}  // namespace client::view
