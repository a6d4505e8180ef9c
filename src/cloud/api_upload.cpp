#include "cloud/api_upload.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "base/uuid.h"
#include "cloud/api_transfer.h"

namespace api {
namespace {

constexpr auto kMultipartTimeout = std::chrono::seconds(120);
constexpr auto kStreamedTimeout = std::chrono::seconds(300);
constexpr std::string_view kCrlf = "\r\n";

ApiError invalid_field() { return ApiError::InvalidResponse{"Invalid upload field"}; }
ApiError invalid_file() { return ApiError::InvalidResponse{"Invalid upload file"}; }

bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::optional<Json> parse_json_body(const std::string& body) {
  try {
    return Json::parse(body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ApiError> update_required(int status, const Json& body) {
  if (status != 426 || !body.is_object()) return std::nullopt;
  auto code = body.find("code");
  if (code == body.end() || !code->is_string() || code->get_ref<const std::string&>() != "DESKTOP_UPDATE_REQUIRED")
    return std::nullopt;
  auto text_or = [&](const char* key, const char* fallback) {
    auto it = body.find(key);
    return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string(fallback);
  };
  return ApiError::UpdateRequired{text_or("currentVersion", "Current"), text_or("latestVersion", "New version")};
}

std::string error_text_or(const Json& body, std::string_view fallback) {
  if (body.is_object()) {
    auto it = body.find("error");
    if (it != body.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(fallback);
}

ApiError transport_not_json(const http::Response& reply) {
  return ApiError::Transport{reply.body.empty() ? "error decoding response body: empty reply"
                                                : "error decoding response body: reply is not JSON"};
}

Status check_fields(const std::vector<FormField>& fields) {
  for (const auto& f : fields) {
    if (!multipart::valid_field_name(f.name) || f.value.size() > kMaxFieldValueBytes) return fail(invalid_field());
  }
  return {};
}

// A file inside the resumable window that goes by transfer reaches the final request as a name, not
// as a file part: the caller's size limit and the allow-list of file parts are for the multipart
// route only. Its file name still follows the multipart rule, and the caller's fields are checked
// before anything is sent rather than after a whole transfer.
Status check_transfer_part(const std::vector<FormField>& fields, std::string_view file_name) {
  if (auto f = check_fields(fields); !f) return f;
  if (!multipart::valid_file_name(file_name)) return fail(invalid_file());
  return {};
}

// The checks of a file part in a multipart request.
bool file_part_ok(std::string_view path, std::string_view field, std::string_view file_name,
                  std::string_view content_type, std::uint64_t size, std::uint64_t max_file_bytes) {
  return size >= 1 && size <= max_file_bytes && results::is_allowed_upload_part(path, field, content_type) &&
         multipart::valid_file_name(file_name);
}

http::Request start_request(const ApiClient& client, std::string_view method, std::string url,
                            std::string_view boundary) {
  http::Request req;
  req.method = std::string(method);
  req.url = std::move(url);
  req.headers.push_back({"Accept", "application/json"});
  req.headers.push_back({"Content-Type", fmt::format("multipart/form-data; boundary={}", boundary)});
  with_common_headers(client, req);
  return req;
}

// An open file and the size it showed when it was opened.
struct OpenFile {
  std::ifstream stream;
  std::uint64_t size = 0;
};

Result<std::unique_ptr<OpenFile>> open_sized(const std::filesystem::path& path) {
  auto file = std::make_unique<OpenFile>();
  file->stream.open(path, std::ios::binary);
  if (!file->stream) {
    std::error_code ec(errno ? errno : ENOENT, std::generic_category());
    return fail(ApiError::Local{fmt::format("{}: {}", path.string(), ec.message())});
  }
  file->stream.seekg(0, std::ios::end);
  auto end = file->stream.tellg();
  if (end < 0) return fail(ApiError::Local{fmt::format("{}: cannot read the file's size", path.string())});
  file->size = static_cast<std::uint64_t>(end);
  file->stream.seekg(0, std::ios::beg);
  return file;
}

// The streamed body: text segments from memory and open files, one after the other.
struct Segment {
  std::string text;
  OpenFile* file = nullptr;  // when set, `file->size` bytes of it
};

struct StreamedBody {
  std::vector<std::unique_ptr<OpenFile>> files;
  std::vector<Segment> segments;
  std::size_t index = 0;
  std::uint64_t done = 0;  // bytes of the current segment already given out

  std::optional<std::size_t> read(char* buffer, std::size_t size) {
    while (index < segments.size()) {
      Segment& s = segments[index];
      std::uint64_t length = s.file ? s.file->size : s.text.size();
      if (done >= length) {
        ++index;
        done = 0;
        continue;
      }
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - done));
      if (s.file) {
        s.file->stream.read(buffer, static_cast<std::streamsize>(n));
        auto got = s.file->stream.gcount();
        if (got <= 0) return std::nullopt;  // the file ended before the size it showed
        n = static_cast<std::size_t>(got);
      } else {
        std::copy_n(s.text.data() + done, n, buffer);
      }
      done += n;
      return n;
    }
    return 0;
  }
};

std::string transferred_files_text(std::string_view field, std::string_view id) {
  // Members in this order: field, id.
  return fmt::format("[{{\"field\":{},\"id\":{}}}]", Json(std::string(field)).dump(), Json(std::string(id)).dump());
}

}  // namespace

// ---- the body format ----
namespace multipart {

std::string new_boundary(std::string_view prefix) {
  std::string id = uuid::new_v4();
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return std::string(prefix) + id;
}

bool valid_field_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxFieldNameBytes &&
         std::all_of(name.begin(), name.end(), [](char c) { return is_alnum(c) || c == '_' || c == '-'; });
}

bool valid_file_name(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return is_alnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string text_part(std::string_view boundary, const FormField& field) {
  return fmt::format("--{}{}Content-Disposition: form-data; name=\"{}\"{}{}{}{}", boundary, kCrlf, field.name, kCrlf,
                     kCrlf, field.value, kCrlf);
}

std::string file_part_header(std::string_view boundary, std::string_view field, std::string_view file_name,
                             std::string_view content_type) {
  return fmt::format("--{}{}Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"{}Content-Type: {}{}{}",
                     boundary, kCrlf, field, file_name, kCrlf, content_type, kCrlf, kCrlf);
}

std::string closing(std::string_view boundary) { return fmt::format("--{}--{}", boundary, kCrlf); }

Result<http::Request> build_request(const ApiClient& client, std::string_view method, std::string_view path,
                                    const std::vector<FormField>& fields, const std::optional<FormFile>& file,
                                    std::uint64_t max_file_bytes, std::string_view boundary) {
  auto url = join_api_path(client, path);
  if (!url) return fail(url.error());
  std::string body;
  for (const auto& f : fields) {
    if (!valid_field_name(f.name) || f.value.size() > kMaxFieldValueBytes) return fail(invalid_field());
    body += text_part(boundary, f);
  }
  if (file) {
    if (!file_part_ok(path, file->field, file->file_name, file->content_type, file->data.size(), max_file_bytes))
      return fail(invalid_file());
    body += file_part_header(boundary, file->field, file->file_name, file->content_type);
    body += file->data;
    body += kCrlf;
  }
  body += closing(boundary);
  http::Request req = start_request(client, method, std::move(*url), boundary);
  req.body = std::move(body);
  return req;
}

Result<http::Request> build_streamed_request(const ApiClient& client, std::string_view method, std::string_view path,
                                             const std::vector<FormField>& fields,
                                             const std::vector<FormFileOnDisk>& files, std::uint64_t max_file_bytes,
                                             std::string_view boundary) {
  if (files.empty()) return fail(invalid_file());
  auto url = join_api_path(client, path);
  if (!url) return fail(url.error());
  auto body = std::make_shared<StreamedBody>();
  std::string text;
  for (const auto& f : fields) {
    if (!valid_field_name(f.name) || f.value.size() > kMaxFieldValueBytes) return fail(invalid_field());
    text += text_part(boundary, f);
  }
  for (const auto& f : files) {
    auto opened = open_sized(f.path);
    if (!opened) return fail(opened.error());
    if (!file_part_ok(path, f.field, f.file_name, f.content_type, (*opened)->size, max_file_bytes))
      return fail(invalid_file());
    text += file_part_header(boundary, f.field, f.file_name, f.content_type);
    body->segments.push_back({std::move(text), nullptr});
    text.clear();
    body->segments.push_back({{}, opened->get()});
    body->files.push_back(std::move(*opened));
    text = std::string(kCrlf);
  }
  text += closing(boundary);
  body->segments.push_back({std::move(text), nullptr});
  std::uint64_t total = 0;
  for (const auto& s : body->segments) total += s.file ? s.file->size : s.text.size();

  http::Request req = start_request(client, method, std::move(*url), boundary);
  req.body_size = total;
  req.body_reader = [body](char* buffer, std::size_t size) { return body->read(buffer, size); };
  return req;
}

Result<Json> read_reply(const http::Result<http::Response>& reply) {
  if (!reply) return fail(ApiError::Transport{reply.error().text});
  auto json = parse_json_body(reply->body);
  if (!json) return fail(transport_not_json(*reply));
  if (auto up = update_required(reply->status, *json)) return fail(*up);
  if (reply->status >= 200 && reply->status <= 299) return std::move(*json);
  return fail(ApiError::Http{static_cast<std::uint16_t>(reply->status), error_text_or(*json, "Result upload failed")});
}

}  // namespace multipart

http::Result<http::Response> send_with_timeout(const http::Request& request, std::chrono::milliseconds timeout) {
  auto client = http::Client::create(http::Options{timeout, 0});
  if (!client) return std::unexpected(client.error());
  return client->send(request);
}

Result<Json> post_multipart(ApiClient& client, std::string_view method, std::string_view path,
                            const std::vector<FormField>& fields, const std::optional<FormFile>& file,
                            std::uint64_t max_file_bytes) {
  auto req = multipart::build_request(client, method, path, fields, file, max_file_bytes, multipart::new_boundary());
  if (!req) return fail(req.error());
  return multipart::read_reply(send_with_timeout(*req, kMultipartTimeout));
}

Result<Json> post_multipart_files(ApiClient& client, std::string_view method, std::string_view path,
                                  const std::vector<FormField>& fields, const std::vector<FormFileOnDisk>& files,
                                  std::uint64_t max_file_bytes) {
  auto req =
      multipart::build_streamed_request(client, method, path, fields, files, max_file_bytes, multipart::new_boundary());
  if (!req) return fail(req.error());
  return multipart::read_reply(send_with_timeout(*req, kStreamedTimeout));
}

// ---- automatic uploads ----

Result<Json> register_transferred_file(ApiClient& client, std::string_view method, std::string_view path,
                                       const std::vector<FormField>& fields, std::string_view field_name,
                                       std::string_view transfer_id, const UploadProgress& progress) {
  std::vector<FormField> all = fields;
  all.push_back({std::string(kTransferredFilesField), transferred_files_text(field_name, transfer_id)});
  if (progress) progress(95);
  auto reply = post_multipart(client, method, path, all, std::nullopt, 0);
  if (reply) {
    delete_transfer(client, transfer_id);
    if (progress) progress(100);
    return reply;
  }
  const ApiError& e = reply.error();
  const auto* h = e.get<ApiError::Http>();
  bool passing = e.is<ApiError::Transport>() || (h && h->status >= 500 && h->status <= 599);
  if (!passing) delete_transfer(client, transfer_id);
  return reply;
}

Result<Json> upload_file_auto(ApiClient& client, std::string_view method, std::string_view path,
                              const std::vector<FormField>& fields, const FormFile& file, std::uint64_t max_file_bytes,
                              const UploadProgress& progress) {
  const std::uint64_t size = file.data.size();
  if (size >= kResumableMinBytes && size <= kResumableMaxBytes) {
    if (auto checked = check_transfer_part(fields, file.file_name); !checked) return fail(checked.error());
    auto id = transfer_resumable(client, file.file_name, file.content_type, file.data, progress);
    if (!id) return fail(id.error());
    if (*id) return register_transferred_file(client, method, path, fields, file.field, **id, progress);
  }
  return post_multipart(client, method, path, fields, file, max_file_bytes);
}

Result<Json> upload_file_resumable(ApiClient& client, std::string_view method, std::string_view path,
                                   const std::vector<FormField>& fields, const FormFileOnDisk& file,
                                   std::uint64_t max_file_bytes, const UploadProgress& progress) {
  auto opened = open_sized(file.path);
  if (!opened) return fail(opened.error());
  const std::uint64_t size = (*opened)->size;
  if (size >= kResumableMinBytes && size <= kResumableMaxBytes) {
    if (auto checked = check_transfer_part(fields, file.file_name); !checked) return fail(checked.error());
    std::ifstream& in = (*opened)->stream;
    ChunkReader reader = [&in](std::uint64_t offset, std::size_t length) -> Result<std::string> {
      in.clear();
      in.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
      if (!in) return fail(ApiError::Local{"Upload file could not be read"});
      std::string chunk(length, '\0');
      in.read(chunk.data(), static_cast<std::streamsize>(length));
      if (static_cast<std::size_t>(in.gcount()) != length) return fail(ApiError::Local{"Upload file ended early"});
      return chunk;
    };
    auto id = transfer_resumable_from(client, file.file_name, file.content_type, size, reader, progress);
    if (!id) return fail(id.error());
    if (*id) return register_transferred_file(client, method, path, fields, file.field, **id, progress);
  }
  opened->reset();  // post_multipart_files opens the file again by its path
  return post_multipart_files(client, method, path, fields, {file}, max_file_bytes);
}

// ---- uploads of fixed shape ----

Result<std::string> upload_video_ai_capture(ApiClient& client, std::string_view account_id, const std::string& mp4) {
  if (!is_id(account_id, 128)) return fail(ApiError::InvalidResponse{"Invalid Video AI account"});
  if (mp4.size() < 12 || mp4.size() > 52428800 || mp4.substr(4, 4) != "ftyp")
    return fail(ApiError::InvalidResponse{"Choose an MP4 video up to 50 MB"});
  auto url = join_api_path(client, "/api/video-ai/capture");
  if (!url) return fail(url.error());
  std::string boundary = multipart::new_boundary("brivantis-video-");
  std::string body = multipart::text_part(boundary, {"userId", std::string(account_id)});
  body += multipart::file_part_header(boundary, "file", "video-ai-source.mp4", "video/mp4");
  body += mp4;
  body += kCrlf;
  body += multipart::closing(boundary);
  http::Request req = start_request(client, "POST", std::move(*url), boundary);
  req.body = std::move(body);
  auto reply = send_with_timeout(req, std::chrono::seconds(120));
  if (!reply) return fail(ApiError::Transport{reply.error().text});
  auto cookies = reply->header_values("Set-Cookie");
  if (!cookies.empty()) {
    const std::string& v = cookies.front();
    bool ok = std::all_of(v.begin(), v.end(), [](char c) {
      auto u = static_cast<unsigned char>(c);
      return (u >= 32 && u <= 126) || u == 9;
    });
    if (ok) client.cookie = v.substr(0, v.find(';'));
  }
  auto json = parse_json_body(reply->body);
  if (!json) return fail(transport_not_json(*reply));
  if (auto up = update_required(reply->status, *json)) return fail(*up);
  if (reply->status >= 200 && reply->status <= 299) {
    auto it = json->is_object() ? json->find("videoCaptureId") : json->end();
    if (json->is_object() && it != json->end() && it->is_string() &&
        uuid::Uuid::parse(it->get_ref<const std::string&>())) {
      return it->get<std::string>();
    }
    return fail(video_ai_capture_id_missing());
  }
  return fail(
      ApiError::Http{static_cast<std::uint16_t>(reply->status), error_text_or(*json, "Video AI source upload failed")});
}

}  // namespace api

namespace results {

bool is_allowed_upload_part(std::string_view path, std::string_view field, std::string_view content_type) {
  if ((field == "file" || field == "image" || field == "originals") &&
      (content_type == "image/jpeg" || content_type == "image/png"))
    return true;
  if (path == "/api/results/animated-video") {
    return (field == "animated" && content_type == "image/gif") ||
           (field == "resultVideo" && content_type == "video/mp4");
  }
  constexpr std::string_view kPrefix = "/api/results/";
  constexpr std::string_view kSuffix = "/animated";
  if (field == "animated" && (content_type == "image/gif" || content_type == "video/mp4") &&
      path.starts_with(kPrefix) && path.ends_with(kSuffix)) {
    std::string_view rest = path.substr(kPrefix.size());
    return rest.size() >= kSuffix.size() + 1 && rest.find("..") == std::string_view::npos;
  }
  return false;
}

}  // namespace results
