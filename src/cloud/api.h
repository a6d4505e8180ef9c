#pragma once
// The back-end client: the one gateway to the cloud back end. It holds the origin, the session
// cookie and the device token, builds every URL from an "/api/" path, adds the common headers,
// reads replies by one rule and reports every failure as an ApiError. Blocking; worker threads only.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "base/json_box.h"
#include "cloud/http.h"
#include "core/install.h"

namespace session {
struct AccountSession;
}

namespace api {

using Json = nlohmann::json;

// The application version sent in the version header and at device registration: the program's own.
inline const std::string_view& kAppVersion = install::kVersion;
inline constexpr std::string_view kVersionHeader = "X-Brivantis-Desktop-Version";
// The built-in back-end origin, used when DIVUVARUVE_API_ORIGIN is not set.
inline constexpr std::string_view kDefaultOrigin = "https://api.pellandro.app/";

// The error of every back-end call.
struct ApiError {
  struct InvalidPath {
    bool operator==(const InvalidPath&) const = default;
  };
  struct InvalidOrigin {
    bool operator==(const InvalidOrigin&) const = default;
  };
  struct InvalidResponse {
    std::string text;
    bool operator==(const InvalidResponse&) const = default;
  };
  struct UpdateRequired {
    std::string current;
    std::string latest;
    bool operator==(const UpdateRequired&) const = default;
  };
  struct Local {  // a local input/output error, by its description
    std::string text;
    bool operator==(const Local&) const = default;
  };
  struct Transport {  // the HTTP exchange failed (connection, TLS, timeout, header value, body)
    std::string text;
    bool operator==(const Transport&) const = default;
  };
  struct Http {
    std::uint16_t status = 0;
    std::string message;
    bool operator==(const Http&) const = default;
  };
  using Variant = std::variant<InvalidPath, InvalidOrigin, InvalidResponse, UpdateRequired, Local, Transport, Http>;
  Variant value;

  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, ApiError> && std::is_constructible_v<Variant, T>) ApiError(T v)
      : value(std::move(v)) {}  // NOLINT: implicit from each variant
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  bool operator==(const ApiError&) const = default;
};

template <class T>
using Result = std::expected<T, ApiError>;
using Status = std::expected<void, ApiError>;

inline std::unexpected<ApiError> fail(ApiError e) { return std::unexpected<ApiError>(std::move(e)); }

// The sentence shown to the operator: "only /api/* paths are allowed", "invalid backend origin", the
// response text, "Update required: {current} → {latest}", the local or transport text, "{status}: {message}".
std::string api_error_display(const ApiError& error);
// The debug form, naming the variant and its fields: Http { status: 500, message: "boom" }.
std::string api_error_debug(const ApiError& error);

// ---- the client ----
struct ApiClient {
  std::string origin;  // the origin in its written form, ending in "/" after the host
  std::optional<std::string> cookie;
  std::optional<std::string> device_token;
  http::Client http;
};

// Checks the origin (https with any host; http only on localhost or 127.0.0.1; path "/", no query,
// fragment or user information) and builds a client with no cookie and no token.
Result<ApiClient> new_client(std::string_view origin, http::Options options = {});

// The origin check alone: the written form of a valid origin, or InvalidOrigin.
Result<std::string> normalize_origin(std::string_view origin);

// The absolute URL of one request path ("/api/…", optionally with a query), or InvalidPath.
Result<std::string> join_api_path(const ApiClient& client, std::string_view path);

// One JSON call. Sends Accept, the version header, bearer token, cookie and (with a body) the JSON
// content type; takes the reply's first Set-Cookie as the new cookie; returns the JSON of a 2xx reply.
Result<Json> request_json(ApiClient& client, std::string_view method, std::string_view path,
                          const std::optional<Json>& body);
Result<Json> request_json(ApiClient& client, std::string_view method, std::string_view path);

// Adds the version, bearer and cookie headers (in that order) to a request being built.
http::Request& with_common_headers(const ApiClient& client, http::Request& request);

// Http{reply status, reply's "error" text or `fallback`} for calls whose success reply is not JSON.
ApiError http_error_from_reply(const http::Response& reply, std::string_view fallback);

// The client of a saved session, or the origin's error.
Result<ApiClient> client_from_session(const session::AccountSession& session);
// The session a worker needs, or nothing when the client holds no cookie or no device token.
std::optional<session::AccountSession> session_from_client(const ApiClient& client, std::string_view user_id,
                                                           std::string_view account_name);

// The origin in use: DIVUVARUVE_API_ORIGIN when set (unchanged), else the built-in one.
std::string backend_origin();

// ---- endpoint calls ----
Result<std::vector<Json>> list_templates(ApiClient& client);
Result<Json> delete_template(ApiClient& client, std::string_view template_id);
Result<std::vector<Json>> list_events(ApiClient& client, std::string_view user_id);
Result<Json> desktop_start(ApiClient& client);
// POST /api/desktop/devices; on success the client holds the new device token.
Status register_device(ApiClient& client, std::string_view installation_id, std::string_view computer_name);
Result<Json> login_with_password(ApiClient& client, std::string_view email, std::string_view password);

struct GoogleFlow {
  std::string auth_url;
  std::string flow_id;
  std::string secret;
};
Result<GoogleFlow> start_google_flow(ApiClient& client);
struct GooglePending {};
struct GoogleComplete {
  json_box::JsonBox user;
};
using GooglePoll = std::variant<GooglePending, GoogleComplete>;
Result<GooglePoll> poll_google_flow(ApiClient& client, const GoogleFlow& flow);

// ---- error builders ----
ApiError google_account_missing();
Result<std::string> google_flow_text(const Json& reply, std::string_view member);
ApiError video_ai_capture_id_missing();

// ---- downloads ----
// GET into memory: Accept `accept`, at most `cap` bytes, `label` names the resource in error texts.
Result<std::string> download_bytes(ApiClient& client, std::string_view path, std::string_view accept, std::uint64_t cap,
                                   std::string_view label);
// GET into a file. The body is written to a temporary sibling and renamed over `destination` only
// when it is complete; a failed download leaves no file under the destination's name.
Status download_to_file(ApiClient& client, std::string_view path, const std::filesystem::path& destination,
                        std::string_view accept, std::uint64_t cap, std::string_view label);

Result<std::string> download_ai_output(ApiClient& client, std::string_view account_id, std::string_view job_id);
Status download_video_ai_output(ApiClient& client, std::string_view account_id, std::string_view job_id,
                                const std::filesystem::path& destination);
Result<std::string> download_template_archive(ApiClient& client, std::string_view template_id);
Result<std::string> download_horoscope_card_image(ApiClient& client, std::string_view user_id, std::string_view deck_id,
                                                  std::string_view card_id);
Result<std::string> download_face_swap_style_image(ApiClient& client, std::string_view owner_user_id,
                                                   std::string_view style_id);
// The three members of a Face Swap style that the thumbnail download reads.
struct FaceSwapStyleRef {
  std::string id;
  std::string owner_user_id;
  std::string thumbnail_path;
};
Result<std::string> download_face_swap_style_thumbnail(ApiClient& client, const FaceSwapStyleRef& style);

// ---- digests (64 lower-case hex digits) ----
std::string sha256_bytes_hex(std::string_view bytes);
// Reads the file from its start to its end; an I/O error is returned.
core::Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// ---- identifier rules ----
// 1..max characters of A-Z a-z 0-9 '_' '-'.
bool is_id(std::string_view text, std::size_t max_len);
// 8..64 characters of A-Z a-z 0-9 '-'.
bool is_template_id(std::string_view text);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view text);
// Trims white space (ASCII and Unicode) at both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

}  // namespace api
