#include "http/curl_setup.hpp"

namespace client::http {
namespace {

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

}  // namespace

// libcurl's global set-up, once for the process and before any handle; it is never undone, as
// requests may run until the process ends.
bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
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

namespace {

// One allocation of the declared length, instead of a string doubling its way up to a large
// body: the doublings leave freed blocks behind that the allocator keeps.
void reserve_declared_length(BodySink& sink) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0 && static_cast<std::size_t>(length) <= sink.max)
    sink.body.reserve(static_cast<std::size_t>(length));
}

}  // namespace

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
    if (sink.easy != nullptr && sink.body.empty()) reserve_declared_length(sink);
    sink.body.append(data, bytes);
    return bytes;
  } catch (...) {
    return 0;
  }
}

}  // namespace client::http
