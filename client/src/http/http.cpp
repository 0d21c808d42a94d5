#include "http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace client::http {
namespace {

// libcurl's global set-up, once for the process and before any handle; it is never undone, as
// requests may run until the process ends.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  const std::unique_ptr<char, TextFree> owned(text);
  return std::string(text);
}

// What a browser does to an address before parsing it.
std::string browser_cleanup(std::string_view address) {
  const auto is_blank_or_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!address.empty() && is_blank_or_control(address.front()))
    address.remove_prefix(1);
  while (!address.empty() && is_blank_or_control(address.back()))
    address.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(address.size());
  for (const char c : address) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ' ')
      cleaned += "%20";
    else
      cleaned += c;
  }
  return cleaned;
}

// A body kept up to a bound.
struct BodySink {
  std::string body;
  std::size_t max = 0;
  bool too_large = false;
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

int watch_progress(void* user, curl_off_t, curl_off_t received, curl_off_t,
                   curl_off_t sent) noexcept {
  auto& watch = *static_cast<StallWatch*>(user);
  if (watch.cancelled != nullptr && watch.cancelled->load()) {
    watch.abandoned = true;
    return 1;  // ends the transfer
  }
  const auto now = StallWatch::Clock::now();
  if (received + sent != watch.moved) {
    watch.moved = received + sent;
    watch.last_progress = now;
    return 0;
  }
  if (now - watch.last_progress < watch.limit) return 0;
  watch.stalled = true;
  return 1;  // ends the transfer
}

long milliseconds(std::chrono::milliseconds duration) {
  return static_cast<long>(duration.count());
}

// Windows keeps its trusted authorities in its own certificate store, not in a file; there,
// libcurl is told to read that store (an AUTH_CA_FILE is searched in addition).
bool use_system_certificates([[maybe_unused]] CURL* easy) {
#ifdef _WIN32
  return curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA)) ==
         CURLE_OK;
#else
  return true;
#endif
}

// The options every request carries; false when libcurl refuses one of them. Redirects are
// followed only when `follow_redirects`.
bool set_common_options(CURL* easy, const std::string& url, char* error_text,
                        const TransferLimits& limits, StallWatch& watch, bool follow_redirects) {
  const auto ok = [](CURLcode code) { return code == CURLE_OK; };
  watch.limit = limits.stall;
  return ok(curl_easy_setopt(easy, CURLOPT_URL, url.c_str())) &&
         ok(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https")) &&
         ok(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https")) &&
         ok(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, follow_redirects ? max_redirects : 0L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connect))) &&
         ok(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(limits.total))) &&
         ok(curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L)) &&
         ok(curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, watch_progress)) &&
         ok(curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &watch)) &&
         (error_text == nullptr || ok(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text))) &&
         use_system_certificates(easy);
}

// Body bytes into a string, up to its bound. Called from C: no exception may leave it, and
// running out of memory ends the transfer as failed.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& sink = *static_cast<BodySink*>(user);
  const std::size_t bytes = size * count;
  if (bytes > sink.max - sink.body.size()) {
    sink.too_large = true;
    return 0;  // ends the transfer
  }
  try {
    sink.body.append(data, bytes);
    return bytes;
  } catch (...) {
    return 0;
  }
}

// A callback that throws must not end the thread that every other download runs on.
void deliver(const Downloader::Done& done, std::optional<std::string> body) noexcept {
  try {
    done(std::move(body));
  } catch (...) {
  }
}

}  // namespace

std::optional<WebUrl> parse_web_url(std::string_view address) {
  if (address.find('\0') != std::string_view::npos) return std::nullopt;
  const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, browser_cleanup(address).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto text = url_part(url.get(), CURLUPART_URL);
  if (!scheme || (*scheme != "http" && *scheme != "https") || !host || host->empty() || !text)
    return std::nullopt;
  return WebUrl{std::move(*scheme), std::move(*host), std::move(*text)};
}

bool is_loopback_host(std::string_view host) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (host.size() == 9 && std::equal(host.begin(), host.end(), "localhost",
                                     [&](char a, char b) { return lower(a) == b; }))
    return true;
  if (host == "[::1]") return true;
  // An IPv4 address comes as four decimal numbers (the parser rewrites every other form).
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::string_view reason_phrase(int status) {
  static constexpr std::pair<int, std::string_view> phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : phrases) {
    if (code == status) return phrase;
  }
  return {};
}

// ---- A blocking POST ----

namespace {

struct PostExchange {
  CURL* easy = nullptr;
  BodySink sink;
  StallWatch watch;
  bool stopped_after_headers = false;
};

long response_status(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool is_success(long status) {
  return status >= 200 && status < 300;
}

// At the end of each header block: a final status other than 2xx ends the exchange there. An
// informational block (100 Continue) is followed by the real one.
std::size_t watch_headers(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<PostExchange*>(user);
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  const long status = response_status(exchange.easy);
  if (status >= 100 && status < 200) return size * count;
  if (!is_success(status)) {
    exchange.stopped_after_headers = true;
    return 0;
  }
  return size * count;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<PostExchange*>(user);
  if (!is_success(response_status(exchange.easy))) {
    exchange.stopped_after_headers = true;
    return 0;
  }
  return append_body(data, size, count, &exchange.sink);
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return whole > 0 ? std::to_string(whole) + " s" : std::to_string(duration.count()) + " ms";
}

TransferError transfer_error(CURLcode code, const char* error_text, const PostExchange& exchange,
                             const TransferLimits& limits) {
  if (exchange.sink.too_large)
    return TransferError{"the answer is longer than " + std::to_string(limits.max_body) + " bytes",
                         true};
  if (exchange.watch.stalled)
    return TransferError{"nothing arrived for " + seconds_text(limits.stall)};
  if (exchange.watch.abandoned) return TransferError{"the request was abandoned"};
  return TransferError{error_text[0] != '\0' ? std::string(error_text)
                                             : std::string(curl_easy_strerror(code))};
}

}  // namespace

protocol::Result<Response, TransferError> post_json(const WebUrl& url, std::string_view body,
                                                    const PostOptions& options) {
  if (!curl_ready()) return TransferError{"the HTTP library could not be set up"};
  const Easy easy(curl_easy_init());
  if (!easy) return TransferError{"the HTTP library could not be set up"};
  std::array<char, CURL_ERROR_SIZE> error_text{};
  PostExchange exchange;
  exchange.easy = easy.get();
  exchange.sink.max = options.limits.max_body;
  exchange.watch.cancelled = options.cancelled.get();
  std::unique_ptr<curl_slist, ListCleanup> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  // No "Expect: 100-continue" round trip for larger bodies.
  if (headers && !curl_slist_append(headers.get(), "Expect:")) headers.reset();
  const auto ok = [](CURLcode code) { return code == CURLE_OK; };
  const bool ready = headers &&
                     set_common_options(easy.get(), url.text, error_text.data(), options.limits,
                                        exchange.watch, false) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get())) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_POST, 1L)) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                                         static_cast<curl_off_t>(body.size()))) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data())) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, watch_headers)) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &exchange)) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, take_body)) &&
                     ok(curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &exchange)) &&
                     (options.ca_file.empty() ||
                      ok(curl_easy_setopt(easy.get(), CURLOPT_CAINFO, options.ca_file.c_str())));
  if (!ready) return TransferError{"the request could not be prepared"};
  const CURLcode code = curl_easy_perform(easy.get());
  if (exchange.stopped_after_headers)
    return Response{static_cast<int>(response_status(easy.get())), {}};
  if (code != CURLE_OK) return transfer_error(code, error_text.data(), exchange, options.limits);
  return Response{static_cast<int>(response_status(easy.get())), std::move(exchange.sink.body)};
}

// ---- Downloads side by side ----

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
