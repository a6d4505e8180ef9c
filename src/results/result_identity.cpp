/*
 * Derives identifiers as text from UUID bytes, the clock and caller-supplied ids, and validates
 * whatever ends up in a link or a job key. The fresh-identity path gathers clock and randomness in
 * one place and passes them to a deterministic builder, so the same inputs always give the same
 * identity. Links are rebuilt from parsed URL parts instead of being appended to the origin's
 * text. Job keys are assembled from restricted character sets, so a colon appears only as a
 * separator.
 */
#include "results/result_identity.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>

namespace result_identity {
namespace {

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Number of bytes of the UTF-8 sequence starting at s[i]; an invalid byte counts as one character.
std::size_t utf8_char_len(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 0xC3 starts a two-byte sequence. A sequence cut off by the
  // end of the text, or lacking a continuation byte, falls back to 1, so the caller always moves
  // forward.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + len > s.size()) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
// Owns a string allocated by libcurl, which must be released with curl_free; a null pointer is
// fine there.
struct CurlStr {
  char* p = nullptr;
  ~CurlStr() { curl_free(p); }
};

// One part of a parsed URL; nothing when the part is absent.
std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  CurlStr s;
  if (curl_url_get(u, part, &s.p, flags) != CURLUE_OK || !s.p) return std::nullopt;
  return std::string(s.p);
}

std::string ascii_lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Byte 61 gives "z", 62 wraps to "0" and 255 gives "7" (255 - 4 * 62). With fewer than n bytes the
// code is simply shorter.
std::string random_code(std::span<const std::uint8_t> bytes, std::size_t n) {
  std::string out;
  std::size_t count = std::min(n, bytes.size());
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out += kCodeAlphabet[bytes[i] % kCodeAlphabet.size()];
  return out;
}

ResultIdentity make_result_identity(std::int64_t now_ms, const Uuid& number_source, const Uuid& code_first,
                                    const Uuid& code_second) {
  if (now_ms < 0) now_ms = 0;
  // The first four bytes are read big-endian and cut to five digits: 00 01 86 A1 is 100001, which
  // becomes "00001" after the milliseconds.
  std::uint32_t first32 = (std::uint32_t(number_source.bytes[0]) << 24) |
                          (std::uint32_t(number_source.bytes[1]) << 16) | (std::uint32_t(number_source.bytes[2]) << 8) |
                          std::uint32_t(number_source.bytes[3]);
  ResultIdentity id;
  id.printId = fmt::format("img_{}{:05}", now_ms, first32 % 100000);
  std::array<std::uint8_t, 32> code_bytes{};
  std::copy(code_first.bytes.begin(), code_first.bytes.end(), code_bytes.begin());
  std::copy(code_second.bytes.begin(), code_second.bytes.end(), code_bytes.begin() + 16);
  // Uses all 16 bytes of the first UUID and 5 of the second, as one UUID is too short for 21
  // characters.
  id.shareCode = random_code(code_bytes, 21);
  return id;
}

ResultIdentity new_result_identity() {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count();
  Uuid number = Uuid::new_v4();
  Uuid first = Uuid::new_v4();
  Uuid second = Uuid::new_v4();
  return make_result_identity(static_cast<std::int64_t>(now), number, first, second);
}

core::Result<std::string> result_share_url(std::string_view origin, const ResultIdentity& identity) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return core::fail_other("Out of memory");
  // libcurl needs a terminated string, which a string_view does not promise.
  std::string text(origin);
  // Any scheme parses; the scheme check below decides.
  CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return core::fail_other(curl_url_strerror(rc));

  const std::string invalid = "Invalid Result origin";
  // Lower-casing lets "HTTPS" or "LOCALHOST" pass the checks and gives the link one spelling.
  std::string scheme = ascii_lower(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
  std::string host = ascii_lower(url_part(url.get(), CURLUPART_HOST).value_or(""));
  bool scheme_ok =
      (scheme == "https" && !host.empty()) || (scheme == "http" && (host == "localhost" || host == "127.0.0.1"));
  if (!scheme_ok) return core::fail_other(invalid);
  if (url_part(url.get(), CURLUPART_PATH).value_or("/") != "/") return core::fail_other(invalid);
  // An empty "?" or "#" still counts as a query or fragment.
  if (url_part(url.get(), CURLUPART_QUERY) || url_part(url.get(), CURLUPART_FRAGMENT) ||
      text.find_first_of("?#") != std::string::npos)
    return core::fail_other(invalid);

  // Only scheme, host and port are carried over, so user information in the origin never reaches
  // the link. A default port is dropped: ":443" on https disappears, while ":8443" stays.
  std::string link = scheme + "://" + host;
  if (auto port = url_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) link += ":" + *port;
  link += "/s/";
  // The share code is 62-alphabet text in every identity we make; anything else is escaped as a
  // path segment so that it cannot change the link's shape.
  for (unsigned char c : identity.shareCode) {
    if (ascii_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      link += static_cast<char>(c);
    else
      link += fmt::format("%{:02X}", c);
  }
  return link;
}

// The last eight bytes, read big-endian, form the number. Nineteen digits is a minimum width:
// smaller values get leading zeros, and values from 10^19 up take twenty digits. The same UUID
// always yields the same pair, so changing this derivation would change the identity of recordings
// that already exist.
ResultIdentity recording_identity(const Uuid& recording_id) {
  std::uint64_t n = 0;
  for (std::size_t i = 8; i < 16; ++i) n = (n << 8) | recording_id.bytes[i];
  ResultIdentity id;
  id.printId = fmt::format("img_{:019}", n);
  id.shareCode = recording_id.simple().substr(0, 21);
  return id;
}

// With installation "inst", event "ev 1", print id "img_1", kind "photo-ai" and index 2 the key is
// "inst_ev_1:img_1:photo-ai:2:v1". Print id and kind are rejected when they hold other characters,
// whereas the scope is rewritten.
core::Result<std::string> ai_job_identity(std::string_view installation_id, std::string_view event_id,
                                          std::string_view print_id, std::string_view kind,
                                          std::optional<std::uint64_t> index) {
  auto fail = [] { return core::fail_other("Invalid AI job identity"); };
  if (installation_id.empty() || event_id.empty()) return fail();
  if (print_id.empty() || print_id.size() > 100) return fail();
  for (unsigned char c : print_id)
    if (!ascii_alnum(c) && c != '-' && c != '_') return fail();
  if (kind.empty() || kind.size() > 40) return fail();
  for (unsigned char c : kind)
    if (!ascii_alnum(c) && c != '-') return fail();

  std::string raw_scope = std::string(installation_id) + ":" + std::string(event_id);
  std::string out;
  std::size_t chars = 0;
  // The limit counts characters, not bytes: a two-byte letter uses one of the 80 places and
  // becomes a single underscore. The colon joining the two ids is replaced as well.
  for (std::size_t i = 0; i < raw_scope.size() && chars < 80; ++chars) {
    std::size_t len = utf8_char_len(raw_scope, i);
    auto c = static_cast<unsigned char>(raw_scope[i]);
    if (len == 1 && (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'))
      out += static_cast<char>(c);
    else
      out += '_';
    i += len;
  }
  out += ':';
  out += print_id;
  out += ':';
  out += kind;
  // An index given with another kind is ignored without an error, and "photo-ai" without an index
  // simply omits the field.
  if (kind == "photo-ai" && index) out += fmt::format(":{}", *index);
  out += ":v1";
  return out;
}

// When first is not below end the list is empty and the ids are not validated at all. On an error
// the keys already built are discarded.
core::Result<std::vector<std::string>> photo_ai_identities(std::string_view installation_id, std::string_view event_id,
                                                           std::string_view print_id, std::uint64_t first,
                                                           std::uint64_t end) {
  std::vector<std::string> out;
  for (std::uint64_t i = first; i < end; ++i) {
    auto id = ai_job_identity(installation_id, event_id, print_id, "photo-ai", i);
    if (!id) return std::unexpected(id.error());
    out.push_back(std::move(*id));
  }
  return out;
}

}  // namespace result_identity
