#pragma once

// A console that keeps what it is given, for tests to compare. Lines may come from several
// threads (the connection task), so it locks.

#include <mutex>
#include <string>
#include <string_view>

#include "core/console.hpp"

namespace client::testing {

class RecordingConsole final : public core::Console {
 public:
  void out(std::string_view line) override { append(out_, line); }
  void err(std::string_view line) override { append(err_, line); }

  // Everything written so far, each line ended by a line feed as on a terminal.
  std::string out_text() const { return read(out_); }
  std::string err_text() const { return read(err_); }

  void clear() {
    std::lock_guard lock(mutex_);
    out_.clear();
    err_.clear();
  }

 private:
  void append(std::string& to, std::string_view line) {
    std::lock_guard lock(mutex_);
    to.append(line);
    to.push_back('\n');
  }
  std::string read(const std::string& from) const {
    std::lock_guard lock(mutex_);
    return from;
  }

  mutable std::mutex mutex_;
  std::string out_;
  std::string err_;
};

}  // namespace client::testing
