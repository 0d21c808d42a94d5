#include "http/downloader.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/curl_setup.hpp"
#include "http/web_url.hpp"

namespace client::http {
namespace {

// A callback that throws must not end the thread that every other download runs on.
void deliver(const Downloader::Done& done, std::optional<std::string> body) noexcept {
  try {
    done(std::move(body));
  } catch (...) {
  }
}

}  // namespace

struct Downloader::Engine {
  struct Request {
    std::string address;
    Done done;
  };
  struct Waiting {
    WebUrl url;
    Done done;
  };
  struct Transfer {
    Easy easy;
    std::string host;
    BodySink sink;
    StallWatch watch;
    Done done;
  };

  DownloadLimits limits;
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<Request> queued;  // guarded by mutex
  bool stopping = false;        // guarded by mutex
  // The thread's own: requests waiting for a slot, in order, and the transfers under way.
  std::deque<Waiting> waiting;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
  std::unordered_map<std::string, std::size_t> running_per_host;
  std::thread thread;

  explicit Engine(DownloadLimits l) : limits(std::move(l)) {
    if (limits.in_flight == 0) limits.in_flight = 1;
    if (limits.per_host == 0) limits.per_host = 1;
    if (curl_ready()) multi = curl_multi_init();
    if (multi) thread = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    if (multi) curl_multi_wakeup(multi);
    if (thread.joinable()) thread.join();
    if (multi) curl_multi_cleanup(multi);
  }

  // The progress callbacks check for stalls when libcurl runs the transfers; waking at least
  // this often lets a short limit (in the tests) take effect on time.
  int poll_interval_ms() const {
    const auto stall = std::chrono::duration_cast<std::chrono::milliseconds>(limits.transfer.stall);
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(stall.count(), 1, 1000));
  }

  void run() {
    for (;;) {
      std::vector<Request> fresh;
      {
        const std::lock_guard lock(mutex);
        if (stopping) break;
        fresh.swap(queued);
      }
      for (auto& request : fresh)
        enqueue(std::move(request));
      start_waiting();
      int active = 0;
      curl_multi_perform(multi, &active);
      finish_completed();
      // Wakes for network activity, a new request or the end.
      curl_multi_poll(multi, nullptr, 0, poll_interval_ms(), nullptr);
    }
    for (auto& [easy, transfer] : running)
      curl_multi_remove_handle(multi, easy);
    running.clear();
  }

  void enqueue(Request request) {
    auto url = parse_web_url(request.address);
    if (!url) {
      deliver(request.done, std::nullopt);
      return;
    }
    waiting.push_back({std::move(*url), std::move(request.done)});
  }

  // Starts waiting requests, in order, while slots are free; a request whose host is at its
  // bound lets later ones for other hosts go first.
  void start_waiting() {
    for (auto it = waiting.begin(); it != waiting.end() && running.size() < limits.in_flight;) {
      if (const auto host = running_per_host.find(it->url.host);
          host != running_per_host.end() && host->second >= limits.per_host) {
        ++it;
        continue;
      }
      auto request = std::move(*it);
      it = waiting.erase(it);
      start(std::move(request));
    }
  }

  void start(Waiting request) {
    auto transfer = std::make_unique<Transfer>();
    transfer->easy.reset(curl_easy_init());
    transfer->done = std::move(request.done);
    transfer->host = request.url.host;
    transfer->sink.max = limits.transfer.max_body;
    CURL* easy = transfer->easy.get();
    const auto ok = [](CURLcode code) { return code == CURLE_OK; };
    const bool ready = easy &&
                       set_common_options(easy, request.url.text, nullptr, limits.transfer,
                                          transfer->watch, true) &&
                       ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body)) &&
                       ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->sink));
    if (!ready) {
      deliver(transfer->done, std::nullopt);
      return;
    }
    // An abandoned name lookup must not hold up the end (older libcurl lacks the option).
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      deliver(transfer->done, std::nullopt);
      return;
    }
    ++running_per_host[transfer->host];
    running.emplace(easy, std::move(transfer));
  }

  void finish_completed() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode result = message->data.result;  // the message dies with the removal
      curl_multi_remove_handle(multi, easy);
      const auto it = running.find(easy);
      if (it == running.end()) continue;
      auto transfer = std::move(it->second);
      running.erase(it);
      if (const auto host = running_per_host.find(transfer->host);
          host != running_per_host.end() && --host->second == 0)
        running_per_host.erase(host);
      // A freed slot goes to the next waiting request before the result is handed over.
      start_waiting();
      deliver(transfer->done, result == CURLE_OK
                                  ? std::optional<std::string>(std::move(transfer->sink.body))
                                  : std::nullopt);
    }
  }
};

Downloader::Downloader(DownloadLimits limits)
    : engine_(std::make_unique<Engine>(std::move(limits))) {}

Downloader::~Downloader() = default;

void Downloader::get(std::string address, Done done) {
  if (!engine_->multi) {
    deliver(done, std::nullopt);
    return;
  }
  {
    const std::lock_guard lock(engine_->mutex);
    engine_->queued.push_back({std::move(address), std::move(done)});
  }
  curl_multi_wakeup(engine_->multi);
}

}  // namespace client::http
