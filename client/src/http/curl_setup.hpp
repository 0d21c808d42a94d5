#pragma once

// What every request of this ring shares: libcurl's global set-up, the easy handle, the options
// every request carries (http and https only, for itself and every redirect; peer and host
// verified; no signals; nothing logged; bounded in time) and a body kept up to a bound.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "http/transfer_limits.hpp"

namespace client::http {

// libcurl's global set-up, once for the process and before any handle; false when it failed.
bool curl_ready();

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// A body kept up to a bound.
struct BodySink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
  CURL* easy = nullptr;  // when set, a declared length within `max` is allocated at once
};

// Whether bytes still move: the time of the last byte either way, checked by libcurl's progress
// callback, which it calls at least about once a second while a transfer waits.
struct StallWatch {
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds limit{};
  Clock::time_point last_progress = Clock::now();
  curl_off_t moved = 0;
  bool stalled = false;
  const std::atomic<bool>* cancelled = nullptr;  // abandons the exchange once true
  bool abandoned = false;
};

// The options every request carries; false when libcurl refuses one of them. Redirects are
// followed only when `follow_redirects`.
bool set_common_options(CURL* easy, const std::string& url, char* error_text,
                        const TransferLimits& limits, StallWatch& watch, bool follow_redirects);

// Body bytes into a `BodySink` (its `user`), up to its bound: a libcurl write callback.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) noexcept;

}  // namespace client::http
