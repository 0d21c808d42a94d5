// Linux: libcurl loaded when it is first called, not when the client starts. libcurl brings 26
// more libraries (TLS, Kerberos, LDAP, SSH, IDN and the rest), whose loading and constructors
// made up most of the client's start-up beyond a bare Qt window's; the window needs none of them
// to appear. The client is linked against these definitions instead of libcurl: each one loads
// libcurl once (thread-safe) and calls its function of the same name. Without libcurl every
// call fails as libcurl's own calls fail, so a login or a picture fails and nothing else does.
//
// The two calls that take a variable argument (setopt, getinfo) get it as one machine word:
// every argument libcurl takes there is a long, a curl_off_t or a pointer, all passed alike on
// the 64-bit targets this is built for.

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

static_assert(sizeof(long) == sizeof(void*) && sizeof(curl_off_t) == sizeof(void*),
              "setopt's argument is forwarded as one machine word");

namespace {

void* library() {
  static void* const handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// The function of libcurl named `name`, as the type of our definition of it; null without it.
template <typename Function>
Function real(Function, const char* name) {
  void* const handle = library();
  return handle == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(handle, name));
}

#define CURL_REAL(name) static const auto real_##name = real(&::name, #name);

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  CURL_REAL(curl_global_init)
  return real_curl_global_init ? real_curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  CURL_REAL(curl_easy_init)
  return real_curl_easy_init ? real_curl_easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  CURL_REAL(curl_easy_setopt)
  va_list arguments;
  va_start(arguments, option);
  void* const value = va_arg(arguments, void*);
  va_end(arguments);
  return real_curl_easy_setopt ? real_curl_easy_setopt(curl, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  CURL_REAL(curl_easy_getinfo)
  va_list arguments;
  va_start(arguments, info);
  void* const value = va_arg(arguments, void*);
  va_end(arguments);
  return real_curl_easy_getinfo ? real_curl_easy_getinfo(curl, info, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* curl) {
  CURL_REAL(curl_easy_perform)
  return real_curl_easy_perform ? real_curl_easy_perform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  CURL_REAL(curl_easy_cleanup)
  if (real_curl_easy_cleanup) real_curl_easy_cleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  CURL_REAL(curl_easy_strerror)
  return real_curl_easy_strerror ? real_curl_easy_strerror(code) : "libcurl is not installed";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  CURL_REAL(curl_slist_append)
  return real_curl_slist_append ? real_curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  CURL_REAL(curl_slist_free_all)
  if (real_curl_slist_free_all) real_curl_slist_free_all(list);
}

void curl_free(void* pointer) {
  CURL_REAL(curl_free)
  if (real_curl_free) real_curl_free(pointer);
}

CURLM* curl_multi_init(void) {
  CURL_REAL(curl_multi_init)
  return real_curl_multi_init ? real_curl_multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
  CURL_REAL(curl_multi_add_handle)
  return real_curl_multi_add_handle ? real_curl_multi_add_handle(multi, easy)
                                    : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
  CURL_REAL(curl_multi_remove_handle)
  return real_curl_multi_remove_handle ? real_curl_multi_remove_handle(multi, easy)
                                       : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  CURL_REAL(curl_multi_perform)
  return real_curl_multi_perform ? real_curl_multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra_fds[], unsigned int extra_nfds,
                          int timeout_ms, int* ret) {
  CURL_REAL(curl_multi_poll)
  return real_curl_multi_poll ? real_curl_multi_poll(multi, extra_fds, extra_nfds, timeout_ms, ret)
                              : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  CURL_REAL(curl_multi_wakeup)
  return real_curl_multi_wakeup ? real_curl_multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  CURL_REAL(curl_multi_info_read)
  return real_curl_multi_info_read ? real_curl_multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  CURL_REAL(curl_multi_cleanup)
  return real_curl_multi_cleanup ? real_curl_multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLU* curl_url(void) {
  CURL_REAL(curl_url)
  return real_curl_url ? real_curl_url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  CURL_REAL(curl_url_cleanup)
  if (real_curl_url_cleanup) real_curl_url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  CURL_REAL(curl_url_set)
  return real_curl_url_set ? real_curl_url_set(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  CURL_REAL(curl_url_get)
  return real_curl_url_get ? real_curl_url_get(handle, what, part, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"
