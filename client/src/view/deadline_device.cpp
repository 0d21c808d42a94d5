/*
 * Copies bytes from the current position, gives 0 at their end, and once past the deadline sets a
 * flag that keeps later reads at -1.
 */
#include "view/deadline_device.hpp"

#include <algorithm>
#include <cstring>

namespace client::view {

qint64 DeadlineDevice::readData(char* data, qint64 max_size) {
  if (expired_ || std::chrono::steady_clock::now() >= deadline_) {
    expired_ = true;
    return -1;
  }
  const qint64 count = std::min(max_size, size() - pos());
  if (count <= 0) return 0;
  std::memcpy(data, bytes_.data() + pos(), static_cast<std::size_t>(count));
  return count;
}

}  // namespace client::view
