/*
 * Runs one blocking JSON POST on a libcurl easy handle and turns the outcome into a response or an
 * error text. post_json sets up the handle and performs the transfer; meanwhile libcurl calls
 * watch_headers and take_body, which share one PostExchange on post_json's stack. Either callback
 * can end the transfer by returning 0, and the flags left in the exchange tell post_json whether
 * an unwanted status or a real failure ended it.
 */
#include "http/post.hpp"

#include <array>

#include "http/curl_setup.hpp"

namespace client::http {
namespace {

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Both callbacks get this object's address as their user pointer, so it must stay in place until
// curl_easy_perform returns. The handle in easy is borrowed from post_json's Easy.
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
    // A count other than the one offered makes libcurl abort with a write error; the flag set
    // above marks the stop as deliberate.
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
  // The cast cuts and does not round: 1500 ms gives "1 s", while 500 ms would come out as 0 and so
  // stays "500 ms".
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return whole > 0 ? std::to_string(whole) + " s" : std::to_string(duration.count()) + " ms";
}

TransferError transfer_error(CURLcode code, const char* error_text, const PostExchange& exchange,
                             const TransferLimits& limits) {
  // The recorded causes come first because a transfer ended from inside a callback leaves only a
  // generic code. The general description of the code serves when error_text is still empty.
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

base::Result<Response, TransferError> post_json(const WebUrl& url, std::string_view body,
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
  // The chain stops at the first option that fails, so no transfer starts half configured. libcurl
  // does not copy the POSTFIELDS bytes: body must stay alive until the transfer ends, and its size
  // is given because a string_view need not end in a NUL.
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
  // Tested before the code: a 404 stops in watch_headers, so the code is an error, yet the result
  // is a Response with status 404 and an empty body.
  if (exchange.stopped_after_headers)
    return Response{static_cast<int>(response_status(easy.get())), {}};
  if (code != CURLE_OK) return transfer_error(code, error_text.data(), exchange, options.limits);
  return Response{static_cast<int>(response_status(easy.get())), std::move(exchange.sink.body)};
}

}  // namespace client::http
