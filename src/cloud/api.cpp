/*
 * Talks to the back end on behalf of an ApiClient, which holds the origin, the cookie and the
 * device token. A JSON call resolves its path with join_api_path, gets its headers from
 * base_request and goes through request_json, which stores a new cookie and turns bad replies into
 * ApiError values; the endpoint functions then pick members out of the JSON. Downloads share the
 * path and header steps but stream the body under a byte cap, into memory or into a temporary file
 * that is renamed at the end, and store no cookie. register_device fills in the token that later
 * requests send.
 */
#include "cloud/api.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "base/fsutil.h"
#include "cloud/session.h"
#include "platform/env.h"

namespace api {
namespace {

// ---- URL parts through libcurl's URL API ----
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

// Copies one part of the URL and gives libcurl's own string back with curl_free. An absent part
// and a failed read both give nothing, which normalize_origin uses to test that a user, query or
// fragment is not there.
std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

// Null stands both for a failed allocation and for text libcurl rejects, so callers have one thing
// to test. With flags 0 a scheme is required: a bare host name fails.
Url parse_url(const std::string& text) {
  Url u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return u;
}

// The parts that decide whether two URLs lead to the same server; path and query play no part in
// the comparison.
struct Authority {
  std::string scheme, host, port;
  bool operator==(const Authority&) const = default;
};

std::optional<Authority> authority(CURLU* u) {
  auto scheme = url_part(u, CURLUPART_SCHEME);
  auto host = url_part(u, CURLUPART_HOST);
  auto port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Authority{*scheme, *host, *port};
}

// RFC 3986 dot-segment removal, with percent-encoded dots read as dots.
std::string remove_dot_segments(std::string in) {
  // Encoded dots are turned into plain ones first, or "%2E%2e" would pass as an ordinary name:
  // /api/a/%2E%2e/b becomes /api/a/../b here and /api/b at the end.
  std::string decoded;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && in[i + 1] == '2' && (in[i + 2] == 'e' || in[i + 2] == 'E')) {
      decoded += '.';
      i += 2;
    } else {
      decoded += in[i];
    }
  }
  std::vector<std::string> out;
  std::size_t pos = 0;
  bool trailing = false;
  // pos may equal the size: a path ending in "/" has one last empty segment, which is pushed and
  // so keeps the closing slash. Inner empty segments are kept too, so /api//x stays as it is.
  while (pos <= decoded.size()) {
    std::size_t next = decoded.find('/', pos);
    std::string seg = decoded.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    bool last = next == std::string::npos;
    if (pos == 0 && seg.empty()) {
      // leading "/"
    } else if (seg == ".") {
      trailing = last;
    } else if (seg == "..") {
      // Going above the root is ignored, so /../x gives /x. When ".." is the last segment the
      // result must end in a slash: /api/a/.. gives /api/.
      if (!out.empty()) out.pop_back();
      trailing = last;
    } else {
      out.push_back(seg);
      trailing = false;
    }
    if (last) break;
    pos = next + 1;
  }
  std::string result;
  for (const auto& s : out) result += "/" + s;
  if (trailing || result.empty()) result += "/";
  return result;
}

// Accepts printable ASCII and tab. One control byte such as CR or LF, or one byte above 7E,
// rejects the whole value, because the text is later copied into a Cookie header.
bool cookie_value_ok(std::string_view v) {
  for (char c : v) {
    auto u = static_cast<unsigned char>(c);
    if (!((u >= 0x20 && u <= 0x7E) || c == '\t')) return false;
  }
  return true;
}

// Keeps the name=value part of the first Set-Cookie header: "sid=1; Path=/" is stored as "sid=1".
// Without the header, or with a refused value, the earlier cookie stays. Attributes and further
// Set-Cookie headers are not used.
void take_cookie(ApiClient& client, const http::ResponseHead& head) {
  auto values = head.header_values("Set-Cookie");
  if (values.empty() || !cookie_value_ok(values.front())) return;
  const std::string& v = values.front();
  client.cookie = v.substr(0, v.find(';'));
}

// An empty or malformed body gives nothing instead of an exception. The JSON text null still gives
// a value, so callers check the type of what they get.
std::optional<Json> parse_json(const std::string& body) {
  try {
    return Json::parse(body);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// Status 426, an object body and the exact code must all agree; otherwise the caller reports the
// reply as an ordinary error. A version that is missing or not a string is replaced by a fixed
// text, so the message is always complete.
std::optional<ApiError> update_required_from(int status, const std::optional<Json>& body) {
  if (status != 426 || !body || !body->is_object()) return std::nullopt;
  auto code = body->find("code");
  if (code == body->end() || !code->is_string() || code->get_ref<const std::string&>() != "DESKTOP_UPDATE_REQUIRED") {
    return std::nullopt;
  }
  auto text_or = [&](const char* key, const char* fallback) {
    auto it = body->find(key);
    return (it != body->end() && it->is_string()) ? it->get<std::string>() : std::string(fallback);
  };
  return ApiError::UpdateRequired{text_or("currentVersion", "Current"), text_or("latestVersion", "New version")};
}

// The server's own text wins whenever it is a string, even an empty one; the fallback covers a
// body that was not JSON, not an object or had no such member.
std::string error_member_or(const std::optional<Json>& body, std::string_view fallback) {
  if (body && body->is_object()) {
    auto it = body->find("error");
    if (it != body->end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

// The common start of JSON calls and downloads. The url must come from join_api_path, because the
// token and cookie are added here without another look at the host.
http::Request base_request(const ApiClient& client, std::string method, std::string url,
                           std::optional<std::string_view> accept) {
  http::Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  if (accept) req.headers.push_back({"Accept", std::string(*accept)});
  with_common_headers(client, req);
  return req;
}

// Looks at the leading signature bytes only, not at whether the picture decodes. Data shorter than
// a signature, an empty body included, does not match.
bool is_jpeg_or_png(std::string_view b) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  return b.starts_with("\xFF\xD8\xFF") || b.starts_with(kPng);
}

// 1 MiB. Error bodies are gathered only to find JSON in them; one that grows past this stops the
// transfer and is then dropped, which leaves the label as the message.
constexpr std::uint64_t kErrorBodyLimit = 1u << 20;

// What a streamed download saw.
struct Download {
  // Stays 0 until the head arrives; on_data uses it to tell content from an error body.
  int status = 0;
  bool got_head = false;
  // Set from Content-Length before any content is taken, or by on_data when the length was absent
  // or too small.
  bool too_large = false;
  // Set by download_bytes for a 2xx status other than 200. download_to_file accepts the whole 2xx
  // range and leaves it alone.
  bool incomplete = false;
  std::string error_body;
};

// Tries the update demand, then the server's error text, then the label. With an emptied body only
// the label is left: status 500 and label "AI output" display as "500: AI output".
ApiError error_status(const Download& d, std::string_view label) {
  auto body = parse_json(d.error_body);
  if (auto up = update_required_from(d.status, body)) return *up;
  return ApiError::Http{static_cast<std::uint16_t>(d.status), error_member_or(body, label)};
}

std::string too_large_text(std::string_view label) { return fmt::format("{} is too large", label); }

// The length a lead byte announces. 0 marks a continuation byte (80 to BF) or F8 and above. F5
// still gives 4; the range check in is_valid_utf8 refuses it.
std::size_t utf8_len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

// The no-break spaces A0 and 202F count as spaces here; the zero-width space 200B does not.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Joins the payload bits without checking them or the bounds, so the caller must make sure that
// len is 1 to 4 and i + len lies within s. C3 A9 gives (3 << 6) | 29 hex = E9.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

// ---- errors ----
std::string api_error_display(const ApiError& error) {
  // std::visit needs an overload for each alternative, so a new kind of ApiError does not compile
  // until it has a line here and in api_error_debug.
  struct V {
    std::string operator()(const ApiError::InvalidPath&) const { return "only /api/* paths are allowed"; }
    std::string operator()(const ApiError::InvalidOrigin&) const { return "invalid backend origin"; }
    std::string operator()(const ApiError::InvalidResponse& e) const { return e.text; }
    std::string operator()(const ApiError::UpdateRequired& e) const {
      return fmt::format("Update required: {} \u2192 {}", e.current, e.latest);
    }
    std::string operator()(const ApiError::Local& e) const { return e.text; }
    std::string operator()(const ApiError::Transport& e) const { return e.text; }
    std::string operator()(const ApiError::Http& e) const { return fmt::format("{}: {}", e.status, e.message); }
  };
  return std::visit(V{}, error.value);
}

// Names the alternative and quotes its texts with {:?}, which escapes quotes and line breaks, so a
// server message stays on one line. Doubled braces print as single ones.
std::string api_error_debug(const ApiError& error) {
  struct V {
    std::string operator()(const ApiError::InvalidPath&) const { return "InvalidPath"; }
    std::string operator()(const ApiError::InvalidOrigin&) const { return "InvalidOrigin"; }
    std::string operator()(const ApiError::InvalidResponse& e) const {
      return fmt::format("InvalidResponse({:?})", e.text);
    }
    std::string operator()(const ApiError::UpdateRequired& e) const {
      return fmt::format("UpdateRequired {{ current: {:?}, latest: {:?} }}", e.current, e.latest);
    }
    std::string operator()(const ApiError::Local& e) const { return fmt::format("Local({:?})", e.text); }
    std::string operator()(const ApiError::Transport& e) const { return fmt::format("Transport({:?})", e.text); }
    std::string operator()(const ApiError::Http& e) const {
      return fmt::format("Http {{ status: {}, message: {:?} }}", e.status, e.message);
    }
  };
  return std::visit(V{}, error.value);
}

// Status 200 in an error marks a reply that arrived as a success but lacks what was expected in
// it.
ApiError google_account_missing() { return ApiError::Http{200, "Google account missing"}; }
ApiError video_ai_capture_id_missing() { return ApiError::InvalidResponse{"Video AI capture ID missing"}; }

// A reply that is no object, a missing member, another type and an empty string all end in the
// same error, which names the member.
Result<std::string> google_flow_text(const Json& reply, std::string_view member) {
  if (reply.is_object()) {
    auto it = reply.find(std::string(member));
    if (it != reply.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  }
  return fail(ApiError::Http{200, fmt::format("Missing Google flow {}", member)});
}

// ---- text helpers ----
bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_len(static_cast<unsigned char>(s[i]));
    // Must come before the continuation bytes are read: E2 with only one byte after it announces
    // three and would lead past the end of the text.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    char32_t c = decode_at(s, i, len);
    // The bit patterns alone let through overlong forms, surrogates and values past 10FFFF. C0 80,
    // for example, decodes to 0 in two bytes and is refused because 0 is below 80 hex.
    if ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Removes whole code points at both ends and stops at the first one that is not a space. The
// result is a view into the caller's text and must not outlive it.
std::string_view trim_unicode(std::string_view s) {
  // from the front
  while (!s.empty()) {
    std::size_t len = utf8_len(static_cast<unsigned char>(s[0]));
    if (len == 0 || len > s.size() || !is_unicode_space(decode_at(s, 0, len))) break;
    s.remove_prefix(len);
  }
  // from the back: find the start of the last code point
  while (!s.empty()) {
    // Steps back over at most three continuation bytes to a possible lead byte. For a trailing E3
    // 80 80 it reaches E3, whose length 3 matches the three bytes left, so U+3000 is removed; a
    // length that does not match ends the trimming.
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
    std::size_t len = utf8_len(static_cast<unsigned char>(s[start]));
    if (len != s.size() - start || !is_unicode_space(decode_at(s, start, len))) break;
    s.remove_suffix(len);
  }
  return s;
}

// What passes can go into a path or query without encoding, since it cannot contain "/", "?", "&"
// or a dot. max_len counts bytes; list_events passes npos for no upper limit.
bool is_id(std::string_view text, std::size_t max_len) {
  if (text.empty() || text.size() > max_len) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Narrower than is_id: no underscore and at least 8 bytes, so "abc-123" with its 7 is refused.
bool is_template_id(std::string_view text) {
  if (text.size() < 8 || text.size() > 64) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// ---- client ----
Result<std::string> normalize_origin(std::string_view origin) {
  Url u = parse_url(std::string(origin));
  if (!u) return fail(ApiError::InvalidOrigin{});
  auto scheme = url_part(u.get(), CURLUPART_SCHEME);
  auto host = url_part(u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return fail(ApiError::InvalidOrigin{});
  if (*scheme != "https" && !(*scheme == "http" && (*host == "localhost" || *host == "127.0.0.1"))) {
    return fail(ApiError::InvalidOrigin{});
  }
  // Credentials in an origin would be sent with every request and end up in logs: refused.
  if (url_part(u.get(), CURLUPART_USER) || url_part(u.get(), CURLUPART_PASSWORD) ||
      url_part(u.get(), CURLUPART_OPTIONS)) {
    return fail(ApiError::InvalidOrigin{});
  }
  auto path = url_part(u.get(), CURLUPART_PATH);
  // libcurl reports "/" for a URL without a path, so an origin passes with or without its closing
  // slash. A longer path is refused.
  if (!path || *path != "/") return fail(ApiError::InvalidOrigin{});
  if (url_part(u.get(), CURLUPART_QUERY) || url_part(u.get(), CURLUPART_FRAGMENT))
    return fail(ApiError::InvalidOrigin{});
  // A "?" or "#" with nothing after it still makes a query or fragment.
  if (origin.find('?') != std::string_view::npos || origin.find('#') != std::string_view::npos) {
    return fail(ApiError::InvalidOrigin{});
  }
  auto written = url_part(u.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!written) return fail(ApiError::InvalidOrigin{});
  return *written;
}

// The new client has a normalised origin but no cookie and no token; client_from_session, or
// replies that arrive later, supply them.
Result<ApiClient> new_client(std::string_view origin, http::Options options) {
  auto written = normalize_origin(origin);
  if (!written) return fail(written.error());
  // Set after the caller's options so that it overrides them: a redirect could take the token and
  // cookie to another host, past the check in join_api_path.
  options.max_redirects = 0;  // the back-end client never follows redirects
  auto h = http::Client::create(options);
  if (!h) return fail(ApiError::Transport{h.error().text});
  return ApiClient{*written, std::nullopt, std::nullopt, std::move(*h)};
}

// Resolves path against the origin and returns the full URL, query included. The text is tested
// first and the parsed result again, since resolving and dot removal can change where a path
// leads; any doubt ends in InvalidPath.
Result<std::string> join_api_path(const ApiClient& client, std::string_view path) {
  if (!path.starts_with("/api/")) return fail(ApiError::InvalidPath{});
  if (path.find('#') != std::string_view::npos) return fail(ApiError::InvalidPath{});
  // Searches the whole text, so two dots in a row inside a query value are refused as well.
  if (path.find("..") != std::string_view::npos) return fail(ApiError::InvalidPath{});
  Url base = parse_url(client.origin);
  if (!base) return fail(ApiError::InvalidPath{});
  // Must be read before the next call, which overwrites the handle's parts with the resolved URL.
  auto origin_auth = authority(base.get());
  if (curl_url_set(base.get(), CURLUPART_URL, std::string(path).c_str(), 0) != CURLUE_OK) {
    return fail(ApiError::InvalidPath{});
  }
  auto resolved_path = url_part(base.get(), CURLUPART_PATH);
  if (!resolved_path) return fail(ApiError::InvalidPath{});
  std::string clean = remove_dot_segments(*resolved_path);
  // Written back so that the URL returned has the very path that the tests below look at.
  if (clean != *resolved_path && curl_url_set(base.get(), CURLUPART_PATH, clean.c_str(), 0) != CURLUE_OK) {
    return fail(ApiError::InvalidPath{});
  }
  auto resolved_auth = authority(base.get());
  if (!origin_auth || !resolved_auth || *origin_auth != *resolved_auth) return fail(ApiError::InvalidPath{});
  // Needed a second time after dot removal: /api/%2E%2e/x passes the first test but resolves to /x
  // and is refused here.
  if (!clean.starts_with("/api/")) return fail(ApiError::InvalidPath{});
  auto url = url_part(base.get(), CURLUPART_URL);
  if (!url) return fail(ApiError::InvalidPath{});
  return *url;
}

// Appends without looking for headers already present, so it must run once per request. The token
// and cookie are left out while the client has none. Returns the same request.
http::Request& with_common_headers(const ApiClient& client, http::Request& request) {
  request.headers.push_back({std::string(kVersionHeader), std::string(kAppVersion)});
  if (client.device_token) request.headers.push_back({"Authorization", "Bearer " + *client.device_token});
  if (client.cookie) request.headers.push_back({"Cookie", *client.cookie});
  return request;
}

// Sends no body and no Content-Type, which also serves the POST that starts the Google flow.
Result<Json> request_json(ApiClient& client, std::string_view method, std::string_view path) {
  return request_json(client, method, path, std::nullopt);
}

// One round trip: a 2xx reply with JSON gives the value, anything else an ApiError. The client is
// not const because any reply, an error included, may bring a new cookie.
Result<Json> request_json(ApiClient& client, std::string_view method, std::string_view path,
                          const std::optional<Json>& body) {
  auto url = join_api_path(client, path);
  if (!url) return fail(url.error());
  http::Request req = base_request(client, std::string(method), *url, "application/json");
  if (body) {
    req.headers.push_back({"Content-Type", "application/json"});
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw out
    // of dump.
    req.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto reply = client.http.send(req);
  if (!reply) return fail(ApiError::Transport{reply.error().text});
  take_cookie(client, *reply);
  // Parsed before the status is looked at, so a reply without JSON is a Transport error whatever
  // its status: an HTML page sent with a 502 ends here.
  auto json = parse_json(reply->body);
  if (!json) {
    return fail(ApiError::Transport{reply->body.empty() ? "error decoding response body: empty reply"
                                                        : "error decoding response body: reply is not JSON"});
  }
  if (auto up = update_required_from(reply->status, json)) return fail(*up);
  if (reply->status >= 200 && reply->status <= 299) return std::move(*json);
  return fail(
      ApiError::Http{static_cast<std::uint16_t>(reply->status), error_member_or(json, "Backend request failed")});
}

// Does not look for an update demand: a 426 comes out as a plain Http error.
ApiError http_error_from_reply(const http::Response& reply, std::string_view fallback) {
  return ApiError::Http{static_cast<std::uint16_t>(reply.status), error_member_or(parse_json(reply.body), fallback)};
}

// The stored origin goes through normalize_origin again, so a session whose origin breaks the
// rules gives an error and no client.
Result<ApiClient> client_from_session(const session::AccountSession& s) {
  auto client = new_client(s.origin);
  if (!client) return fail(client.error());
  client->cookie = s.cookie;
  client->device_token = s.deviceToken;
  return client;
}

// Gives nothing until the client has both a cookie and a device token. The result carries all that
// client_from_session needs to build an equal client later.
std::optional<session::AccountSession> session_from_client(const ApiClient& client, std::string_view user_id,
                                                           std::string_view account_name) {
  if (!client.cookie || !client.device_token) return std::nullopt;
  session::AccountSession s;
  s.origin = client.origin;
  s.userId = std::string(user_id);
  s.accountName = std::string(account_name);
  s.cookie = *client.cookie;
  s.deviceToken = *client.device_token;
  return s;
}

// A value that is not valid UTF-8 counts as unset. No other test is made here; new_client applies
// the origin rules.
std::string backend_origin() {
  if (auto v = platform::env("DIVUVARUVE_API_ORIGIN"); v && is_valid_utf8(*v)) return *v;
  return std::string(kDefaultOrigin);
}

// ---- endpoints ----
Result<std::vector<Json>> list_templates(ApiClient& client) {
  auto reply = request_json(client, "GET", "/api/desktop/templates");
  if (!reply) return fail(reply.error());
  // The shape is settled before [] is used, because nlohmann throws when a key is applied to an
  // array or a string.
  if (!reply->is_object() || !reply->contains("templates") || !(*reply)["templates"].is_array()) {
    return fail(ApiError::InvalidResponse{"Invalid Template list"});
  }
  auto& arr = (*reply)["templates"];
  return std::vector<Json>(arr.begin(), arr.end());
}

// The id is checked before it becomes part of the path, since a "/" or "?" in it would make the
// DELETE name something else.
Result<Json> delete_template(ApiClient& client, std::string_view template_id) {
  if (!is_template_id(template_id)) return fail(ApiError::InvalidPath{});
  return request_json(client, "DELETE", fmt::format("/api/desktop/templates/{}", template_id));
}

Result<std::vector<Json>> list_events(ApiClient& client, std::string_view user_id) {
  if (!is_id(user_id, std::string_view::npos)) return fail(ApiError::InvalidPath{});
  auto reply =
      request_json(client, "GET", fmt::format("/api/admin/events?userId={}&desktop=1&includeResults=0", user_id));
  if (!reply) return fail(reply.error());
  if (!reply->is_object() || !reply->contains("events") || !(*reply)["events"].is_array()) {
    return fail(ApiError::Http{200, "Invalid Event response"});
  }
  auto& arr = (*reply)["events"];
  return std::vector<Json>(arr.begin(), arr.end());
}

Result<Json> desktop_start(ApiClient& client) { return request_json(client, "GET", "/api/desktop/start"); }

// Keeps the returned token in the client, from where with_common_headers adds it to later
// requests. A reply without a non-empty token is an error and leaves the earlier token in place;
// the 201 in that error is fixed, whatever success status arrived.
Status register_device(ApiClient& client, std::string_view installation_id, std::string_view computer_name) {
  Json body = {
      {"installationId", installation_id}, {"name", computer_name}, {"platform", "win32"}, {"appVersion", kAppVersion}};
  auto reply = request_json(client, "POST", "/api/desktop/devices", body);
  if (!reply) return fail(reply.error());
  if (reply->is_object()) {
    auto it = reply->find("token");
    if (it != reply->end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      client.device_token = it->get<std::string>();
      return {};
    }
  }
  return fail(ApiError::Http{201, "Device token missing"});
}

// The address is trimmed, but the password goes out unchanged because a space can be part of it.
// The user member is returned as it came, of whatever type; a cookie in the reply has been stored
// by request_json by then.
Result<Json> login_with_password(ApiClient& client, std::string_view email, std::string_view password) {
  Json body = {{"email", trim_unicode(email)}, {"password", password}};
  auto reply = request_json(client, "POST", "/api/auth/login", body);
  if (!reply) return fail(reply.error());
  if (reply->is_object() && reply->contains("user")) return (*reply)["user"];
  return fail(ApiError::Http{200, "Account information was not found"});
}

Result<GoogleFlow> start_google_flow(ApiClient& client) {
  auto reply = request_json(client, "POST", "/api/auth/desktop-google/start");
  if (!reply) return fail(reply.error());
  auto auth_url = google_flow_text(*reply, "authUrl");
  if (!auth_url) return fail(auth_url.error());
  // The browser is only ever sent to the back end's own Google sign-in page.
  Url u = parse_url(*auth_url);
  Url origin = parse_url(client.origin);
  if (!u || !origin) return fail(ApiError::InvalidOrigin{});
  auto a = authority(u.get());
  auto b = authority(origin.get());
  auto path = url_part(u.get(), CURLUPART_PATH);
  // Scheme, host and port must equal the origin's and the path must match exactly, while the query
  // is left open. The same path on another host gives InvalidOrigin.
  if (!a || !b || *a != *b || !path || *path != "/api/auth/google") return fail(ApiError::InvalidOrigin{});
  auto flow_id = google_flow_text(*reply, "flowId");
  if (!flow_id) return fail(flow_id.error());
  auto secret = google_flow_text(*reply, "secret");
  if (!secret) return fail(secret.error());
  return GoogleFlow{*auth_url, *flow_id, *secret};
}

// Asks once and does not wait; the caller repeats the call while GooglePending comes back. flow
// must be the one from start_google_flow, since both its id and its secret are sent.
Result<GooglePoll> poll_google_flow(ApiClient& client, const GoogleFlow& flow) {
  Json body = {{"flowId", flow.flow_id}, {"secret", flow.secret}};
  auto reply = request_json(client, "POST", "/api/auth/desktop-google/poll", body);
  if (!reply) return fail(reply.error());
  // Stays null when the member is missing or not a string, which leads to the error at the end.
  const Json* status = nullptr;
  if (reply->is_object()) {
    auto it = reply->find("status");
    if (it != reply->end() && it->is_string()) status = &*it;
  }
  if (status && *status == "pending") return GooglePoll{GooglePending{}};
  if (status && *status == "complete") {
    if (!reply->contains("user")) return fail(google_account_missing());
    return GooglePoll{GoogleComplete{(*reply)["user"]}};
  }
  return fail(ApiError::Http{200, "Invalid Google flow status"});
}

// ---- downloads ----
Result<std::string> download_bytes(ApiClient& client, std::string_view path, std::string_view accept, std::uint64_t cap,
                                   std::string_view label) {
  auto url = join_api_path(client, path);
  if (!url) return fail(url.error());
  http::Request req = base_request(client, "GET", *url, accept);
  // Shared by the callbacks and the code after the transfer: a callback can only return false to
  // stop, so it notes the reason here and the result is chosen afterwards.
  Download d;
  std::string bytes;
  http::StreamHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) {
    d.status = head.status;
    d.got_head = true;
    if (head.status == 200) {
      auto len = head.content_length();
      if (len && *len > cap) {
        d.too_large = true;
        return false;
      }
      return true;
    }
    // Only a 200 stands for the whole content; a 206, for example, carries just a part.
    if (head.status >= 201 && head.status <= 299) {
      d.incomplete = true;
      return false;
    }
    return true;  // an error status: its body may name the error
  };
  handler.on_data = [&](std::string_view piece) {
    if (d.status == 200) {
      bytes.append(piece);
      // Exactly cap bytes are accepted. The test follows the append, so the buffer can pass the
      // cap by at most one piece before the transfer stops.
      if (bytes.size() > cap) {
        d.too_large = true;
        return false;
      }
      return true;
    }
    d.error_body.append(piece);
    return d.error_body.size() <= kErrorBodyLimit;
  };
  auto r = client.http.send_streamed(req, handler);
  if (!r) {
    // A break after a 200 head is a Local error and one before any head a Transport error. After
    // an error status the break is put aside, so that the status is what gets reported.
    if (d.got_head && d.status == 200) return fail(ApiError::Local{r.error().text});
    if (!d.got_head) return fail(ApiError::Transport{r.error().text});
    // An error status whose body could not be read: no JSON.
    d.error_body.clear();
  }
  if (d.too_large) return fail(ApiError::InvalidResponse{too_large_text(label)});
  if (d.incomplete) return fail(ApiError::InvalidResponse{fmt::format("{} response is incomplete", label)});
  if (d.status == 200) return bytes;
  if (d.error_body.size() > kErrorBodyLimit) d.error_body.clear();
  return fail(error_status(d, label));
}

// Writes a 2xx body to a temporary file and renames it over the destination at the end, so the
// destination never holds half a download and an earlier file survives a failure. The temporary
// file lies beside it because a rename works only within one file system. Failures after its
// creation must call discard, or it stays behind.
Status download_to_file(ApiClient& client, std::string_view path, const std::filesystem::path& destination,
                        std::string_view accept, std::uint64_t cap, std::string_view label) {
  auto url = join_api_path(client, path);
  if (!url) return fail(url.error());
  http::Request req = base_request(client, "GET", *url, accept);
  std::filesystem::path tmp;  // the temporary file beside the destination, once created
  Download d;
  std::FILE* file = nullptr;
  std::uint64_t written = 0;
  // The first file error met in a callback or in close_file, kept apart from the transfer's own
  // error.
  std::optional<ApiError> local;
  auto close_file = [&] {
    if (file) {
      // fclose writes out what stdio still buffers, so a full disk may show up only here. An error
      // noted earlier is kept.
      if (std::fclose(file) != 0 && !local) local = ApiError::Local{"file could not be written"};
      file = nullptr;
    }
  };
  http::StreamHandler handler;
  handler.on_head = [&](const http::ResponseHead& head) {
    d.status = head.status;
    d.got_head = true;
    // An error status creates no file; on_data gathers its body instead.
    if (head.status < 200 || head.status > 299) return true;
    auto len = head.content_length();
    if (len && *len > cap) {
      d.too_large = true;
      return false;
    }
    std::error_code ec;
    if (destination.has_parent_path()) std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) {
      local = ApiError::Local{ec.message()};
      return false;
    }
    auto created = fsutil::create_temp_beside(destination);
    if (!created) {
      local = ApiError::Local{fmt::format("{} could not be created", destination.filename().string())};
      return false;
    }
    // Noted before fdopen, so that discard can remove the file if that fails. From fdopen on, the
    // descriptor belongs to file and is closed with it.
    tmp = created->path;
    file = ::fdopen(created->fd, "wb");
    if (!file) {
      ::close(created->fd);
      local = ApiError::Local{fmt::format("{} could not be created", destination.filename().string())};
      return false;
    }
    return true;
  };
  handler.on_data = [&](std::string_view piece) {
    if (d.status < 200 || d.status > 299) {
      d.error_body.append(piece);
      return d.error_body.size() <= kErrorBodyLimit;
    }
    // Room for one byte past the cap is enough to prove that the body is too large. With cap 10, 8
    // bytes written and a piece of 5, room is 3 and written becomes 11, which stops the transfer.
    // written never exceeds cap on entry, so the subtraction cannot wrap.
    std::uint64_t room = cap + 1 - written;
    std::size_t n = piece.size() > room ? static_cast<std::size_t>(room) : piece.size();
    if (n > 0 && std::fwrite(piece.data(), 1, n, file) != n) {
      local = ApiError::Local{"file could not be written"};
      return false;
    }
    written += n;
    if (written > cap) {
      d.too_large = true;
      return false;
    }
    return true;
  };
  auto r = client.http.send_streamed(req, handler);
  // Must run before local is read and before the rename, since closing can still fail and set
  // local.
  close_file();
  bool success_status = d.status >= 200 && d.status <= 299;
  // The error_code form of remove does not throw, so the first error is the one returned.
  auto discard = [&] {
    std::error_code ec;
    if (!tmp.empty()) std::filesystem::remove(tmp, ec);
  };
  if (!r) {
    discard();
    if (!d.got_head) return fail(ApiError::Transport{r.error().text});
    if (success_status) return fail(ApiError::Local{r.error().text});
    d.error_body.clear();
  }
  if (local) {
    discard();
    return fail(*local);
  }
  if (d.too_large) {
    discard();
    return fail(ApiError::InvalidResponse{too_large_text(label)});
  }
  if (!success_status) {
    if (d.error_body.size() > kErrorBodyLimit) d.error_body.clear();
    return fail(error_status(d, label));
  }
  if (tmp.empty()) {
    // A reply whose head never came through the stream: an empty file.
    auto created = fsutil::create_temp_beside(destination);
    if (!created) return fail(ApiError::Local{"file could not be created"});
    tmp = created->path;
    if (::close(created->fd) != 0) {
      discard();
      return fail(ApiError::Local{"file could not be created"});
    }
  }
  std::error_code ec;
  // Replaces an existing destination in one step on POSIX systems.
  std::filesystem::rename(tmp, destination, ec);
  if (ec) {
    discard();
    return fail(ApiError::Local{ec.message()});
  }
  return {};
}

// The cap is 25 MiB. An Accept header is only a request, so the bytes themselves are checked
// afterwards; a PNG passes as well as a JPEG.
Result<std::string> download_ai_output(ApiClient& client, std::string_view account_id, std::string_view job_id) {
  if (!is_id(account_id, 100) || !is_id(job_id, 100)) return fail(ApiError::InvalidPath{});
  auto bytes = download_bytes(client, fmt::format("/api/ai-output/{}/{}/image", account_id, job_id), "image/jpeg",
                              26214400, "AI output");
  if (!bytes) return bytes;
  if (!is_jpeg_or_png(*bytes)) return fail(ApiError::InvalidResponse{"Invalid AI output image"});
  return bytes;
}

// The cap is 150 MiB. The content goes straight to disk, so the finished file is opened again to
// look at its first 12 bytes.
Status download_video_ai_output(ApiClient& client, std::string_view account_id, std::string_view job_id,
                                const std::filesystem::path& destination) {
  if (!is_id(account_id, 100) || !is_id(job_id, 100)) return fail(ApiError::InvalidPath{});
  auto done = download_to_file(client, fmt::format("/api/ai-output/{}/{}/video", account_id, job_id), destination,
                               "video/mp4", 157286400, "Video AI output");
  if (!done) return done;
  std::FILE* f = std::fopen(destination.c_str(), "rb");
  if (!f) return fail(ApiError::Local{"Video AI output could not be opened"});
  char head[12];
  std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n != sizeof head) return fail(ApiError::Local{"failed to fill whole buffer"});
  // An MP4 file starts with a four-byte box size followed by the box type "ftyp". Anything else is
  // deleted, since the download has already put it under its final name.
  if (std::string_view(head + 4, 4) != "ftyp") {
    std::error_code ec;
    std::filesystem::remove(destination, ec);
    return fail(ApiError::InvalidResponse{"Invalid Video AI output"});
  }
  return {};
}

// The cap is 100 MiB. The bytes are returned without a look at their format, so opening the
// archive is the first real test of it.
Result<std::string> download_template_archive(ApiClient& client, std::string_view template_id) {
  if (!is_template_id(template_id)) return fail(ApiError::InvalidPath{});
  return download_bytes(client, fmt::format("/api/desktop/templates/{}/archive", template_id),
                        "application/vnd.brivantis.template+zip", 104857600, "Template archive");
}

// All three ids go into the address unencoded, two in the path and one in the query, which the
// is_id tests make possible.
Result<std::string> download_horoscope_card_image(ApiClient& client, std::string_view user_id, std::string_view deck_id,
                                                  std::string_view card_id) {
  if (!is_id(user_id, 128) || !is_id(deck_id, 128) || !is_id(card_id, 128)) return fail(ApiError::InvalidPath{});
  auto bytes = download_bytes(client, fmt::format("/api/horoscope/cards/{}/{}?userId={}", deck_id, card_id, user_id),
                              "image/*", 26214400, "Horoscope card");
  if (!bytes) return bytes;
  if (!is_jpeg_or_png(*bytes)) return fail(ApiError::InvalidResponse{"Invalid Horoscope card image"});
  return bytes;
}

Result<std::string> download_face_swap_style_image(ApiClient& client, std::string_view owner_user_id,
                                                   std::string_view style_id) {
  if (!is_id(owner_user_id, 100) || !is_id(style_id, 100)) return fail(ApiError::InvalidPath{});
  auto bytes = download_bytes(client, fmt::format("/api/face-swap-styles/{}/{}", owner_user_id, style_id), "image/*",
                              26214400, "Face Swap Style");
  if (!bytes) return bytes;
  if (!is_jpeg_or_png(*bytes)) return fail(ApiError::InvalidResponse{"Invalid Face Swap Style image"});
  return bytes;
}

Result<std::string> download_face_swap_style_thumbnail(ApiClient& client, const FaceSwapStyleRef& style) {
  // The path must be exactly the one built from the style's own ids. This alone would let ids such
  // as "a/b" through when the path contains the same text, so the is_id tests below are needed
  // too.
  if (style.thumbnail_path != fmt::format("/api/face-swap-styles/{}/{}?thumbnail=1", style.owner_user_id, style.id)) {
    return fail(ApiError::InvalidPath{});
  }
  if (!is_id(style.owner_user_id, 100) || !is_id(style.id, 100)) return fail(ApiError::InvalidPath{});
  // A thumbnail may have 2 MiB, against 25 MiB for the full style image, and its signature is not
  // checked.
  return download_bytes(client, style.thumbnail_path, "image/*", 2097152, "Face Swap Style thumbnail");
}

// ---- digests ----
namespace {
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
// Two lower-case digits per byte, high half first: the byte 5F gives "5f".
std::string hex(const unsigned char* d, unsigned n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += kHex[d[i] >> 4];
    out += kHex[d[i] & 15];
  }
  return out;
}
}  // namespace

// The digest does not depend on how the input is cut, so the 64 KiB pieces give the same text as
// sha256_file_hex does for a file with these bytes. Empty input skips the loop and gives the
// digest of the empty message.
std::string sha256_bytes_hex(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  for (std::size_t at = 0; at < bytes.size(); at += 65536) {
    auto piece = bytes.substr(at, 65536);
    EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &n);
  return hex(md, n);
}

core::Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return core::fail(core::Error::from_errno(errno, path.filename().string()));
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::string buf(65536, '\0');
  while (true) {
    std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n > 0) EVP_DigestUpdate(ctx.get(), buf.data(), n);
    // A short read means the end of the file or an error. ferror tells them apart and must be
    // asked before fclose, after which the stream may not be used.
    if (n < buf.size()) {
      bool failed = std::ferror(f) != 0;
      std::fclose(f);
      if (failed) return core::fail_other("file could not be read");
      break;
    }
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &n);
  return hex(md, n);
}

}  // namespace api
