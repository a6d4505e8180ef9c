// libcurl's entry points, opened on the first HTTP request or URL parsed (the library brings two
// dozen of its own: TLS, Kerberos, LDAP, SSH …). See platform/lazy_library.h.
#include <curl/curl.h>

#include <cstdarg>

#include "platform/lazy_library.h"

namespace {
// The file of the headers' ABI: libcurl 7 and 8 keep soname 4.
constinit platform::LazyLibrary g_curl_library("libcurl.so.4", "The HTTP library (libcurl)");
}  // namespace

// clang-format off
BOOTHDESK_LAZY_ENTRY(g_curl_library, CURLE_FAILED_INIT, CURLcode, curl_global_init, (long flags), (flags))
BOOTHDESK_LAZY_ENTRY(g_curl_library, nullptr, CURL*, curl_easy_init, (void), ())
BOOTHDESK_LAZY_ENTRY(g_curl_library, CURLE_FAILED_INIT, CURLcode, curl_easy_perform, (CURL* curl), (curl))
BOOTHDESK_LAZY_ENTRY(g_curl_library, , void, curl_easy_cleanup, (CURL* curl), (curl))
BOOTHDESK_LAZY_ENTRY(g_curl_library, nullptr, curl_slist*, curl_slist_append, (curl_slist* list, const char* data), (list, data))
BOOTHDESK_LAZY_ENTRY(g_curl_library, , void, curl_slist_free_all, (curl_slist* list), (list))
BOOTHDESK_LAZY_ENTRY(g_curl_library, , void, curl_free, (void* p), (p))
BOOTHDESK_LAZY_ENTRY(g_curl_library, nullptr, CURLSH*, curl_share_init, (void), ())
BOOTHDESK_LAZY_ENTRY(g_curl_library, CURLSHE_NOT_BUILT_IN, CURLSHcode, curl_share_cleanup, (CURLSH* share), (share))
BOOTHDESK_LAZY_ENTRY(g_curl_library, nullptr, CURLU*, curl_url, (void), ())
BOOTHDESK_LAZY_ENTRY(g_curl_library, nullptr, CURLU*, curl_url_dup, (CURLU* in), (in))
BOOTHDESK_LAZY_ENTRY(g_curl_library, , void, curl_url_cleanup, (CURLU* handle), (handle))
BOOTHDESK_LAZY_ENTRY(g_curl_library, CURLUE_OUT_OF_MEMORY, CURLUcode, curl_url_get,
                     (CURLU* handle, CURLUPart what, char** part, unsigned int flags), (handle, what, part, flags))
BOOTHDESK_LAZY_ENTRY(g_curl_library, CURLUE_OUT_OF_MEMORY, CURLUcode, curl_url_set,
                     (CURLU* handle, CURLUPart what, const char* part, unsigned int flags), (handle, what, part, flags))
// clang-format on

// The library's own texts, or why it is not there.
extern "C" const char*(curl_easy_strerror)(CURLcode code) {
  static const auto entry =
      reinterpret_cast<decltype(&::curl_easy_strerror)>(g_curl_library.symbol("curl_easy_strerror"));
  return entry ? entry(code) : g_curl_library.failure();
}

extern "C" const char*(curl_url_strerror)(CURLUcode code) {
  static const auto entry =
      reinterpret_cast<decltype(&::curl_url_strerror)>(g_curl_library.symbol("curl_url_strerror"));
  return entry ? entry(code) : g_curl_library.failure();
}

// The variadic three take one argument after the option, of the class the option's number gives
// (curl.h's CURLOPTTYPE_*): read as that type and passed on as it, as libcurl reads it. Their last
// named parameter is the header's enum, as libcurl declares it; GCC's va_start takes it as it is.
// Each branch reads another type: the same-looking calls are not one.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  static const auto entry = reinterpret_cast<decltype(&::curl_easy_setopt)>(g_curl_library.symbol("curl_easy_setopt"));
  if (entry == nullptr) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode code;
  const long kind = option;
  if (kind < CURLOPTTYPE_OBJECTPOINT) {  // NOLINT(bugprone-branch-clone)
    code = entry(curl, option, va_arg(ap, long));
  } else if (kind >= CURLOPTTYPE_FUNCTIONPOINT && kind < CURLOPTTYPE_OFF_T) {
    using Function = void (*)();
    code = entry(curl, option, va_arg(ap, Function));
  } else if (kind >= CURLOPTTYPE_OFF_T && kind < CURLOPTTYPE_BLOB) {
    code = entry(curl, option, va_arg(ap, curl_off_t));
  } else {
    code = entry(curl, option, va_arg(ap, void*));  // an object, a text, a list, a struct curl_blob
  }
  va_end(ap);
  return code;
}

// Every CURLINFO_* takes a pointer to where the value goes.
extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  static const auto entry =
      reinterpret_cast<decltype(&::curl_easy_getinfo)>(g_curl_library.symbol("curl_easy_getinfo"));
  if (entry == nullptr) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  const CURLcode code = entry(curl, info, va_arg(ap, void*));
  va_end(ap);
  return code;
}

// CURLSHOPT_SHARE and UNSHARE take an int (a curl_lock_data), LOCKFUNC and UNLOCKFUNC a function,
// USERDATA a pointer.
extern "C" CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
  static const auto entry =
      reinterpret_cast<decltype(&::curl_share_setopt)>(g_curl_library.symbol("curl_share_setopt"));
  if (entry == nullptr) return CURLSHE_NOT_BUILT_IN;
  va_list ap;
  va_start(ap, option);
  CURLSHcode code;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {  // NOLINT(bugprone-branch-clone)
    code = entry(share, option, va_arg(ap, int));
  } else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC) {
    using Function = void (*)();
    code = entry(share, option, va_arg(ap, Function));
  } else {
    code = entry(share, option, va_arg(ap, void*));
  }
  va_end(ap);
  return code;
}
