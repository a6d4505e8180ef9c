#pragma once
// Uploads to the back end: multipart/form-data requests (in memory or streamed from files), the
// automatic uploads that send large files by resumable transfer first (api_transfer.h) and then
// name them in one final request, and the two uploads of fixed shape (Video AI source clip,
// Template package). Blocking; worker threads only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"

namespace api {

// One text part. `name`: 1..80 bytes of A-Z a-z 0-9 '_' '-'; `value`: at most 4,096 bytes.
struct FormField {
  std::string name;
  std::string value;
  bool operator==(const FormField&) const = default;
};

// A file part whose bytes the caller holds.
struct FormFile {
  std::string field;
  std::string file_name;  // 1+ characters of A-Z a-z 0-9 '.' '_' '-'
  std::string content_type;
  std::string data;
};

// A file part read from disk while the request is sent.
struct FormFileOnDisk {
  std::string field;
  std::string file_name;
  std::string content_type;
  std::filesystem::path path;
};

// Whole percentages 0..100, called on the uploading thread.
using UploadProgress = std::function<void(std::uint8_t)>;

inline constexpr std::size_t kMaxFieldNameBytes = 80;
inline constexpr std::size_t kMaxFieldValueBytes = 4096;
// Files in this window (both ends included) go by resumable transfer.
inline constexpr std::uint64_t kResumableMinBytes = 4ull * 1048576;
inline constexpr std::uint64_t kResumableMaxBytes = 200ull * 1048576;
// The text field that names transferred files in the final request.
inline constexpr std::string_view kTransferredFilesField = "__brivantis_uploads";

// ---- multipart ----
// Sends fields and at most one in-memory file (`max_file_bytes`: the caller's limit, 0 without a
// file). Returns the JSON of a 2xx reply. A Set-Cookie in the reply is ignored.
Result<Json> post_multipart(ApiClient& client, std::string_view method, std::string_view path,
                            const std::vector<FormField>& fields, const std::optional<FormFile>& file,
                            std::uint64_t max_file_bytes);
// The same with one or more files streamed from disk (each checked against `max_file_bytes`).
Result<Json> post_multipart_files(ApiClient& client, std::string_view method, std::string_view path,
                                  const std::vector<FormField>& fields, const std::vector<FormFileOnDisk>& files,
                                  std::uint64_t max_file_bytes);

// ---- automatic uploads ----
// Files of 4 MiB..200 MiB travel by resumable transfer and are then named in the final request;
// others (and all files when the back end offers no transfers) go in one multipart request. The
// caller's size limit (`max_file_bytes`) and the allow-list of file parts apply to the multipart
// route only; a transferred file needs a file name of the multipart characters.
Result<Json> upload_file_auto(ApiClient& client, std::string_view method, std::string_view path,
                              const std::vector<FormField>& fields, const FormFile& file, std::uint64_t max_file_bytes,
                              const UploadProgress& progress);
Result<Json> upload_file_resumable(ApiClient& client, std::string_view method, std::string_view path,
                                   const std::vector<FormField>& fields, const FormFileOnDisk& file,
                                   std::uint64_t max_file_bytes, const UploadProgress& progress);
// The final request of a transferred file: the caller's fields plus `__brivantis_uploads`.
Result<Json> register_transferred_file(ApiClient& client, std::string_view method, std::string_view path,
                                       const std::vector<FormField>& fields, std::string_view field_name,
                                       std::string_view transfer_id, const UploadProgress& progress);

// POST /api/video-ai/capture; the capture id. Takes the reply's cookie.
Result<std::string> upload_video_ai_capture(ApiClient& client, std::string_view account_id, const std::string& mp4);

// ---- the body format (exposed for tests) ----
namespace multipart {
// "brivantis-" + 32 hex digits of a fresh v4 UUID.
std::string new_boundary(std::string_view prefix = "brivantis-");
bool valid_field_name(std::string_view name);
bool valid_file_name(std::string_view name);
std::string text_part(std::string_view boundary, const FormField& field);
std::string file_part_header(std::string_view boundary, std::string_view field, std::string_view file_name,
                             std::string_view content_type);
std::string closing(std::string_view boundary);

// The request post_multipart / post_multipart_files would send with this boundary (after every
// check), without sending it. The streamed form reads its files through `body_reader`; the open
// files are owned by the request's reader.
Result<http::Request> build_request(const ApiClient& client, std::string_view method, std::string_view path,
                                    const std::vector<FormField>& fields, const std::optional<FormFile>& file,
                                    std::uint64_t max_file_bytes, std::string_view boundary);
Result<http::Request> build_streamed_request(const ApiClient& client, std::string_view method, std::string_view path,
                                             const std::vector<FormField>& fields,
                                             const std::vector<FormFileOnDisk>& files, std::uint64_t max_file_bytes,
                                             std::string_view boundary);
// The reply rule of both forms (default message "Result upload failed").
Result<Json> read_reply(const http::Result<http::Response>& reply);
}  // namespace multipart

// Sends one request with its own time limit (the client's connections are not shared with it).
http::Result<http::Response> send_with_timeout(const http::Request& request, std::chrono::milliseconds timeout);

}  // namespace api

namespace results {
// Which file parts an upload may carry: by request path, form field name and content type.
bool is_allowed_upload_part(std::string_view path, std::string_view field, std::string_view content_type);
}  // namespace results
