#pragma once
// libcurl's URL parser, owned: a handle that frees itself and one part read out as text.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace urlutil {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// The part, or nothing when the URL has none.
inline std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

}  // namespace urlutil
