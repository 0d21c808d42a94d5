#pragma once

// Picture downloads: GET requests side by side on one thread of their own.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/transfer_limits.hpp"

namespace client::http {

// How many downloads run at once, and what each may cost. Requests beyond the bounds wait in
// a queue, in order, for a free slot; a hung server frees its slots through the time limits.
struct DownloadLimits {
  std::size_t in_flight = 16;  // transfers at once, in all
  std::size_t per_host = 6;    // transfers at once to one host (as the address names it)
  // Requests held, waiting or under way (those joining another's GET included): beyond it a
  // request gets nothing at once, so a flood of tags costs bounded memory.
  std::size_t max_requests = 65'536;
  TransferLimits transfer{.connect = std::chrono::seconds(15),
                          .stall = std::chrono::seconds(30),
                          .total = std::chrono::minutes(5),
                          .max_body = std::size_t{32} << 20};
};

// Runs GET requests side by side, within `DownloadLimits`, on one thread of its own: a request
// that never ends holds up no other beyond its slot, and only until its time limits. A request
// for an address that is already waiting or under way sends no GET of its own: it gets the
// result of the one there, so no message can aim more than one request at a time per address at
// a host. A request costs the same however many wait.
class Downloader {
 public:
  // Gets the whole body of a finished response, whatever its status, or null when the address
  // is no http(s) address (see parse_web_url) or the exchange failed anywhere (name lookup,
  // connection, TLS, a redirect elsewhere than http(s), reading, a time limit, a body beyond
  // `max_body`). The requests that shared one GET share its body. Must not throw.
  using Done = std::function<void(std::shared_ptr<const std::string> body)>;

  explicit Downloader(DownloadLimits limits = {});
  // Stops at once: requests under way or waiting are abandoned and their `done` never runs.
  ~Downloader();
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Queues a GET of `address` without waiting. `done` runs exactly once (unless the downloader
  // is destroyed first), on the downloader's own thread: it must hand the result over to whoever
  // needs it and return quickly, as every other download waits meanwhile. It may call get
  // again. Only when libcurl could not be set up at all does `done` run at once, with nothing,
  // on the caller's thread. Safe to call from any thread.
  void get(std::string address, Done done);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace client::http
