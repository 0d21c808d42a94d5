#pragma once

#include <QIODevice>
#include <chrono>
#include <string_view>

namespace client::view {

// Bytes read through a device that stops answering at a deadline: a decoder reading from it
// fails at its first read after that, however long its own loops would have run, and
// `expired()` tells the caller that what the decoder returned (a picture cut short at best) is
// not to be kept. Not a QBuffer on purpose: some of Qt's readers take a QBuffer's whole contents
// at once and would never read again. Open it ReadOnly | Unbuffered, so that every read of the
// decoder reaches the clock.
class DeadlineDevice : public QIODevice {
 public:
  DeadlineDevice(std::string_view bytes, std::chrono::steady_clock::time_point deadline)
      : bytes_(bytes), deadline_(deadline) {}

  bool expired() const { return expired_; }
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(bytes_.size()); }

 protected:
  qint64 readData(char* data, qint64 max_size) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::string_view bytes_;
  std::chrono::steady_clock::time_point deadline_;
  bool expired_ = false;
};

}  // namespace client::view
