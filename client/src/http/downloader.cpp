#include "http/downloader.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/curl_setup.hpp"
#include "http/web_url.hpp"

namespace client::http {
namespace {

// A callback that throws must not end the thread that every other download runs on.
void deliver(const Downloader::Done& done, std::shared_ptr<const std::string> body) noexcept {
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
  // One GET and every request that waits for it: requests for an address already waiting or
  // under way join it instead of sending another GET.
  struct Download {
    WebUrl url;
    std::uint64_t order = 0;  // when its first request came
    std::vector<Done> waiters;
  };
  // The downloads of one host that wait for a slot, in order, and how many of its run.
  struct Host {
    std::deque<std::string> waiting;  // keys into `downloads`
    std::size_t running = 0;
  };
  struct Transfer {
    Easy easy;
    std::string key;  // its download, in `downloads`
    BodySink sink;
    StallWatch watch;
  };

  DownloadLimits limits;
  std::mutex mutex;
  CURLM* multi = nullptr;             // set by the thread, guarded by mutex; the thread's own after
  bool unavailable = false;           // libcurl could not be set up; guarded by mutex
  std::vector<Request> queued;        // guarded by mutex
  bool stopping = false;              // guarded by mutex
  std::condition_variable requested;  // the first request, or stopping
  // The thread's own. Every download waiting or under way, by its address as requests use it.
  std::unordered_map<std::string, Download> downloads;
  std::unordered_map<std::string, Host> hosts;
  // The hosts that have a download waiting and a slot of their own free, by the order of their
  // oldest waiting download: the first of them goes next, so a request waits behind older ones
  // only, and a host at its bound lets later ones for other hosts go first, at a cost that does
  // not grow with the number waiting.
  std::set<std::pair<std::uint64_t, std::string>> ready;
  std::uint64_t next_order = 0;
  std::size_t requests = 0;  // held in `downloads`, waiters of all of them
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
  std::thread thread;

  explicit Engine(DownloadLimits l) : limits(std::move(l)) {
    if (limits.in_flight == 0) limits.in_flight = 1;
    if (limits.per_host == 0) limits.per_host = 1;
    // libcurl is set up on the thread once the first request comes: the client starts without
    // loading it, and the window never waits for it.
    thread = std::thread([this] {
      if (first_request() && set_up()) run();
    });
  }

  ~Engine() {
    CURLM* to_wake = nullptr;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
      to_wake = multi;
    }
    requested.notify_one();
    if (to_wake) curl_multi_wakeup(to_wake);
    thread.join();
    if (multi) curl_multi_cleanup(multi);
  }

  // Waits for the first request; false when the downloader goes first.
  bool first_request() {
    std::unique_lock lock(mutex);
    requested.wait(lock, [this] { return stopping || !queued.empty(); });
    return !stopping;
  }

  // Without libcurl every request, waiting or to come, gets no body at once.
  bool set_up() {
    CURLM* made = curl_ready() ? curl_multi_init() : nullptr;
    std::vector<Request> refused;
    {
      const std::lock_guard lock(mutex);
      multi = made;
      unavailable = made == nullptr;
      if (unavailable) refused.swap(queued);
    }
    for (auto& request : refused)
      deliver(request.done, nullptr);
    return made != nullptr;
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
    if (!url || requests >= limits.max_requests) {
      deliver(request.done, nullptr);
      return;
    }
    const auto [it, fresh] = downloads.try_emplace(url->text);
    it->second.waiters.push_back(std::move(request.done));
    ++requests;
    if (!fresh) return;
    it->second.order = next_order++;
    it->second.url = std::move(*url);
    Host& host = hosts[it->second.url.host];
    host.waiting.push_back(it->first);
    if (host.waiting.size() == 1) update_ready(it->second.url.host, host);
  }

  // Puts `name` among the ready hosts when it has a download waiting and a slot free.
  void update_ready(const std::string& name, const Host& host) {
    if (host.waiting.empty() || host.running >= limits.per_host) return;
    ready.emplace(downloads.at(host.waiting.front()).order, name);
  }

  // Starts waiting downloads, oldest first, while slots are free.
  void start_waiting() {
    while (running.size() < limits.in_flight && !ready.empty()) {
      const std::string name = std::move(ready.begin()->second);
      ready.erase(ready.begin());
      Host& host = hosts.at(name);
      std::string key = std::move(host.waiting.front());
      host.waiting.pop_front();
      ++host.running;
      update_ready(name, host);
      start(std::move(key));
    }
  }

  void start(std::string key) {
    const Download& download = downloads.at(key);
    auto transfer = std::make_unique<Transfer>();
    transfer->easy.reset(curl_easy_init());
    transfer->sink.max = limits.transfer.max_body;
    CURL* easy = transfer->easy.get();
    transfer->sink.easy = easy;
    const auto ok = [](CURLcode code) { return code == CURLE_OK; };
    const bool ready_to_go = easy &&
                             set_common_options(easy, download.url.text, nullptr, limits.transfer,
                                                transfer->watch, true) &&
                             ok(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body)) &&
                             ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->sink));
    if (ready_to_go) {
      // An abandoned name lookup must not hold up the end (older libcurl lacks the option).
      curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
      if (curl_multi_add_handle(multi, easy) == CURLM_OK) {
        transfer->key = std::move(key);
        running.emplace(easy, std::move(transfer));
        return;
      }
    }
    hand_over(release(key), nullptr);
  }

  // Ends the download under `key` and frees its slot.
  Download release(const std::string& key) {
    auto node = downloads.extract(key);
    requests -= node.mapped().waiters.size();
    const auto host = hosts.find(node.mapped().url.host);
    --host->second.running;
    if (host->second.running == 0 && host->second.waiting.empty()) {
      hosts.erase(host);
    } else if (host->second.running + 1 == limits.per_host) {
      update_ready(host->first, host->second);  // at its bound until now
    }
    return std::move(node.mapped());
  }

  // Every request that waited for `download` gets its one body (or nothing).
  static void hand_over(const Download& download, const std::shared_ptr<const std::string>& body) {
    for (const auto& done : download.waiters)
      deliver(done, body);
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
      const Download download = release(transfer->key);
      // A freed slot goes to the next waiting download before the result is handed over.
      start_waiting();
      hand_over(download, result == CURLE_OK
                              ? std::make_shared<const std::string>(std::move(transfer->sink.body))
                              : nullptr);
    }
  }
};

Downloader::Downloader(DownloadLimits limits)
    : engine_(std::make_unique<Engine>(std::move(limits))) {}

Downloader::~Downloader() = default;

void Downloader::get(std::string address, Done done) {
  CURLM* to_wake = nullptr;
  {
    const std::lock_guard lock(engine_->mutex);
    if (!engine_->unavailable) {
      // The thread takes everything queued at once: one wake-up for the first request is
      // enough, not one system call for each of a message's thousands of tags. Before libcurl
      // is set up there is nothing to wake: the thread takes the queue when it starts.
      if (engine_->queued.empty()) to_wake = engine_->multi;
      engine_->queued.push_back({std::move(address), std::move(done)});
      done = nullptr;
    }
  }
  if (done) {
    deliver(done, nullptr);
    return;
  }
  engine_->requested.notify_one();
  if (to_wake) curl_multi_wakeup(to_wake);
}

}  // namespace client::http
