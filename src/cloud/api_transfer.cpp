#include "cloud/api_transfer.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "base/jsonutil.h"

namespace api {
namespace {

constexpr auto kProbeTimeout = std::chrono::seconds(20);
constexpr auto kCreateTimeout = std::chrono::seconds(60);
constexpr auto kPatchTimeout = std::chrono::seconds(120);
constexpr auto kHeadTimeout = std::chrono::seconds(30);
constexpr auto kDeleteTimeout = std::chrono::seconds(5);
constexpr std::size_t kDigestPiece = 65536;
constexpr int kMaxRecoveries = 3;

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }
  std::string finish() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &n);
    return std::string(reinterpret_cast<const char*>(md), n);
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

std::string to_hex(std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

ApiError invalid(std::string text) { return ApiError::InvalidResponse{std::move(text)}; }

http::Request tus_request(const ApiClient& client, std::string method, std::string url) {
  http::Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  with_common_headers(client, req);
  req.headers.push_back({"Tus-Resumable", "1.0.0"});
  return req;
}

// A header value that counts: present and made of visible ASCII, spaces and tabs.
std::optional<std::string> valid_header(const http::ResponseHead& head, std::string_view name) {
  auto v = head.header(name);
  if (!v || !transfer::valid_header_text(*v)) return std::nullopt;
  return v;
}

struct TransferUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, TransferUrlFree>;

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, which, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

struct Location {
  std::string url;
  std::string id;
};

// Resolves the creation reply's Location against the back-end origin and checks it.
Result<Location> resolve_location(const ApiClient& client, const std::string& location) {
  UrlHandle base(curl_url());
  UrlHandle resolved(curl_url());
  if (!base || !resolved || curl_url_set(base.get(), CURLUPART_URL, client.origin.c_str(), 0) != CURLUE_OK)
    return fail(ApiError::InvalidPath{});
  char* origin_text = nullptr;
  if (curl_url_get(base.get(), CURLUPART_URL, &origin_text, 0) != CURLUE_OK) return fail(ApiError::InvalidPath{});
  std::string origin_url(origin_text);
  curl_free(origin_text);
  curl_url_set(resolved.get(), CURLUPART_URL, origin_url.c_str(), 0);
  if (curl_url_set(resolved.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return fail(ApiError::InvalidPath{});
  auto same = [&](CURLUPart p, unsigned flags) { return part(base.get(), p, flags) == part(resolved.get(), p, flags); };
  if (!same(CURLUPART_SCHEME, 0) || !same(CURLUPART_HOST, 0) || !same(CURLUPART_PORT, CURLU_DEFAULT_PORT))
    return fail(ApiError::InvalidPath{});
  if (part(resolved.get(), CURLUPART_QUERY) || part(resolved.get(), CURLUPART_FRAGMENT) ||
      part(resolved.get(), CURLUPART_USER) || part(resolved.get(), CURLUPART_PASSWORD))
    return fail(ApiError::InvalidPath{});
  // A "?" or "#" with nothing after it leaves no part but still changes the URL.
  if (location.find_first_of("?#") != std::string::npos) return fail(ApiError::InvalidPath{});
  auto path = part(resolved.get(), CURLUPART_PATH);
  auto url = part(resolved.get(), CURLUPART_URL);
  if (!path || !url) return fail(ApiError::InvalidPath{});
  const std::string prefix = std::string(kTransfersPath) + "/";
  if (!path->starts_with(prefix) || !transfer::is_transfer_id(std::string_view(*path).substr(prefix.size())))
    return fail(invalid("Invalid upload ID"));
  return Location{*url, path->substr(prefix.size())};
}

void pause_for(const TransferHooks& hooks, std::chrono::milliseconds d) {
  if (hooks.sleep) {
    hooks.sleep(d);
  } else {
    std::this_thread::sleep_for(d);
  }
}

void report(const UploadProgress& progress, std::uint8_t value) {
  if (progress) progress(value);
}

bool type_token_ok(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.' ||
           c == '-';
  });
}

bool file_name_ok(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080..U+009F are written C2 80..C2 9F.
    if (c == 0xc2 && i + 1 < name.size()) {
      auto d = static_cast<unsigned char>(name[i + 1]);
      if (d >= 0x80 && d <= 0x9f) return false;
    }
  }
  return true;
}

bool content_type_ok(std::string_view type) {
  if (type.empty() || type.size() > 150) return false;
  auto slash = type.find('/');
  if (slash == std::string_view::npos || type.find('/', slash + 1) != std::string_view::npos) return false;
  return type_token_ok(type.substr(0, slash)) && type_token_ok(type.substr(slash + 1));
}

}  // namespace

namespace transfer {

std::string metadata_text(std::string_view file_name, std::string_view content_type, std::string_view sha256_hex) {
  return fmt::format("filename {},filetype {},sha256 {}", jsonutil::base64_encode(file_name),
                     jsonutil::base64_encode(content_type), jsonutil::base64_encode(sha256_hex));
}

bool valid_header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 126) || u == 9;
  });
}

std::optional<std::uint64_t> parse_header_number(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::uint64_t chunk_size_from(const std::optional<std::string>& header) {
  if (!header || !valid_header_text(*header)) return kDefaultChunkBytes;
  auto n = parse_header_number(*header);
  if (!n || *n == 0) return kDefaultChunkBytes;
  return std::min(*n, kMaxChunkBytes);
}

bool is_transfer_id(std::string_view id) {
  return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::uint8_t progress_at(std::uint64_t offset, std::uint64_t total) {
  if (total == 0) return 5;
  return static_cast<std::uint8_t>(5 + std::min(offset, total) * 85 / total);
}

}  // namespace transfer

Result<std::uint64_t> fetch_transfer_offset(ApiClient& client, std::string_view transfer_url, std::string_view metadata,
                                            std::uint64_t total) {
  http::Request req = tus_request(client, "HEAD", std::string(transfer_url));
  req.headers.push_back({"Upload-Metadata", std::string(metadata)});
  auto reply = send_with_timeout(req, kHeadTimeout);
  if (!reply) return fail(ApiError::Transport{reply.error().text});
  if (reply->status < 200 || reply->status > 299)
    return fail(http_error_from_reply(*reply, "Upload status unavailable"));
  auto header = valid_header(*reply, "Upload-Offset");
  auto offset = header ? transfer::parse_header_number(*header) : std::nullopt;
  if (!offset) return fail(invalid("Upload offset missing"));
  if (*offset > total) return fail(invalid("Upload offset is larger than the file"));
  return *offset;
}

void delete_transfer(ApiClient& client, std::string_view transfer_id) {
  if (!transfer::is_transfer_id(transfer_id)) return;
  auto url = join_api_path(client, fmt::format("{}/{}", kTransfersPath, transfer_id));
  if (!url) return;
  (void)send_with_timeout(tus_request(client, "DELETE", std::move(*url)), kDeleteTimeout);
}

Result<std::optional<std::string>> transfer_resumable(ApiClient& client, std::string_view file_name,
                                                      std::string_view content_type, std::string_view bytes,
                                                      const UploadProgress& progress, const TransferHooks& hooks) {
  if (bytes.empty() || bytes.size() > kResumableMaxBytes)
    return fail(invalid("Upload must be between 1 byte and 200 MB"));
  ChunkReader read = [bytes](std::uint64_t offset, std::size_t length) -> Result<std::string> {
    return std::string(bytes.substr(static_cast<std::size_t>(offset), length));
  };
  return transfer_resumable_from(client, file_name, content_type, bytes.size(), read, progress, hooks);
}

Result<std::optional<std::string>> transfer_resumable_from(ApiClient& client, std::string_view file_name,
                                                           std::string_view content_type, std::uint64_t total,
                                                           const ChunkReader& read, const UploadProgress& progress,
                                                           const TransferHooks& hooks) {
  // 1. Local checks.
  if (!file_name_ok(file_name)) return fail(invalid("Invalid upload file name"));
  if (!content_type_ok(content_type)) return fail(invalid("Invalid upload file type"));

  // 2. Probe.
  auto base_url = join_api_path(client, kTransfersPath);
  if (!base_url) return fail(base_url.error());
  auto probe = send_with_timeout(tus_request(client, "OPTIONS", *base_url), kProbeTimeout);
  if (!probe) return fail(ApiError::Transport{probe.error().text});
  if (probe->status == 404 || probe->status == 405) return std::optional<std::string>{};
  if (probe->status < 200 || probe->status > 299)
    return fail(ApiError::Http{static_cast<std::uint16_t>(probe->status), "Resumable uploads unavailable"});
  if (valid_header(*probe, "Tus-Version") != std::optional<std::string>("1.0.0"))
    return fail(invalid("Backend does not support resumable uploads; update Backend"));
  const std::uint64_t chunk_size = transfer::chunk_size_from(valid_header(*probe, "x-brivantis-chunk-size"));

  // 3. Metadata, with the digest of the whole content.
  Sha256 whole;
  for (std::uint64_t at = 0; at < total; at += kDigestPiece) {
    auto piece = read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kDigestPiece, total - at)));
    if (!piece) return fail(piece.error());
    whole.update(*piece);
  }
  const std::string metadata = transfer::metadata_text(file_name, content_type, to_hex(whole.finish()));

  // 4. Create.
  http::Request create = tus_request(client, "POST", *base_url);
  create.headers.push_back({"Upload-Length", std::to_string(total)});
  create.headers.push_back({"Upload-Metadata", metadata});
  create.body = std::string();
  auto created = send_with_timeout(create, kCreateTimeout);
  if (!created) return fail(ApiError::Transport{created.error().text});
  if (created->status != 201) return fail(http_error_from_reply(*created, "Resumable upload could not start"));
  auto location_header = valid_header(*created, "Location");
  if (!location_header || location_header->empty()) return fail(invalid("Upload location missing"));
  auto location = resolve_location(client, *location_header);
  if (!location) return fail(location.error());

  // 5. Starting offset.
  std::uint64_t offset = 0;
  auto start_header = valid_header(*created, "Upload-Offset");
  auto start = start_header ? transfer::parse_header_number(*start_header) : std::nullopt;
  if (start && *start <= total) {
    offset = *start;
  } else {
    auto fetched = fetch_transfer_offset(client, location->url, metadata, total);
    if (!fetched) return fail(fetched.error());
    offset = *fetched;
  }

  // 6, 7. Chunks.
  report(progress, 5);
  int recoveries = 0;
  while (offset < total) {
    const std::uint64_t end = std::min(offset + chunk_size, total);
    auto chunk = read(offset, static_cast<std::size_t>(end - offset));
    if (!chunk) return fail(chunk.error());
    Sha256 digest;
    digest.update(*chunk);
    http::Request patch = tus_request(client, "PATCH", location->url);
    patch.headers.push_back({"Content-Type", "application/offset+octet-stream"});
    patch.headers.push_back({"Upload-Offset", std::to_string(offset)});
    patch.headers.push_back({"Upload-Checksum", "sha256 " + jsonutil::base64_encode(digest.finish())});
    patch.body = std::move(*chunk);
    auto reply = send_with_timeout(patch, kPatchTimeout);
    if (!reply || reply->status == 409) {
      if (++recoveries > kMaxRecoveries) return fail(invalid("Upload could not recover after repeated offset checks"));
      auto server = fetch_transfer_offset(client, location->url, metadata, total);
      if (!server) return fail(server.error());
      if (*server < offset) return fail(invalid("Upload offset moved backwards"));
      if (*server == offset) {
        pause_for(hooks, std::chrono::milliseconds(150 * recoveries));
        continue;
      }
      offset = *server;
      recoveries = 0;
      report(progress, transfer::progress_at(offset, total));
      continue;
    }
    if (reply->status != 204) return fail(http_error_from_reply(*reply, "Resumable upload failed"));
    auto ack_header = valid_header(*reply, "Upload-Offset");
    auto ack = ack_header ? transfer::parse_header_number(*ack_header) : std::nullopt;
    if (!ack) return fail(invalid("Upload offset missing"));
    if (*ack != end) return fail(invalid("Upload offset acknowledgement is invalid"));
    offset = end;
    recoveries = 0;
    report(progress, transfer::progress_at(offset, total));
  }
  return std::optional<std::string>(location->id);
}

}  // namespace api
