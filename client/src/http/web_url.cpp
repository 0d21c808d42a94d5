/*
 * Parses addresses with libcurl's URL parser and recognises hosts that mean this machine.
 * parse_web_url cleans the text, lets the parser split it, then reads scheme, host and whole
 * address back from the same handle, so the three fields agree. is_loopback_host relies on that
 * parsed form for its plain text comparisons.
 */
#include "http/web_url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace client::http {
namespace {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // libcurl allocates the text, so it is copied and then released with curl_free. A part the
  // address lacks ends here as nullopt.
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  const std::unique_ptr<char, TextFree> owned(text);
  return std::string(text);
}

// What a browser does to an address before parsing it.
std::string browser_cleanup(std::string_view address) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // be trimmed as blanks.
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

}  // namespace

std::optional<WebUrl> parse_web_url(std::string_view address) {
  // Checked on the raw address, since browser_cleanup would trim a NUL at either end and hide it.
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

}  // namespace client::http
