/*
 * Registers a job's finished picture with the gallery under the job's lock, working on the record
 * as stored and not on the caller's copy. The gallery is asked for the job's share code first, and
 * the image is read and posted only after a 404. Both ways end in the same id check and the same
 * save. A failure before that save leaves the stored record as it was, so a repeated call starts
 * again from the look-up.
 */
#include "face_swap/face_swap_job_upload.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "cloud/api_upload.h"
#include "face_swap/face_swap_job_run.h"

namespace face_swap_job {

namespace {

// The literal has no zero byte inside, so the view covers all eight bytes.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr const char* kNotReady = "Face Swap Result is not ready for upload";

// The code goes unescaped into the look-up's query, hence ASCII letters and digits only.
bool is_share_code(std::string_view code) {
  return code.size() == 21 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Any other error leaves open whether the Result exists, so it must not lead to a post.
bool is_not_found_reply(const api::ApiError& error) {
  const auto* http = std::get_if<api::ApiError::Http>(&error.value);
  return http && http->status == 404;
}

// The Result's bytes as sent, with their file name and type.
face_swap::Outcome<api::FormFile> result_file(const FaceSwapJob& job, const std::filesystem::path& root) {
  // The path depends on a chosen frame, so the picture may be a PNG or a JPEG.
  auto path = face_swap_result_path(job, root);
  if (!path) return std::unexpected(io_error_text(path.error()));
  auto bytes = fsutil::read_file(*path, kMaxCaptureBytes, "Invalid Face Swap Result image");
  if (!bytes) return std::unexpected(io_error_text(bytes.error()));
  // Name and type sent follow the bytes, not the file's extension.
  const bool png = bytes->starts_with(kPngSignature);
  if (!png && !bytes->starts_with("\xFF\xD8\xFF"))
    return std::unexpected(std::string("Invalid Face Swap Result image"));
  return api::FormFile{"image", png ? "result.png" : "result.jpg", png ? "image/png" : "image/jpeg", std::move(*bytes)};
}

}  // namespace

face_swap::Outcome<std::string> upload_face_swap_result(FaceSwapJob& job, const std::filesystem::path& root,
                                                        api::ApiClient& client) {
  // Held through the network calls until return.
  const JobLock lock = lock_face_swap_job(job.account_id, job.id);
  // The stored record, which another worker may have changed since `job` was read.
  auto loaded = load_face_swap_job(root, job.account_id, job.id);
  if (!loaded) return std::unexpected(io_error_text(loaded.error()));
  // The outer value reports a failed read, the inner one a job that has no stored record.
  if (!*loaded) return std::unexpected(std::string("Face Swap job missing"));
  // From here the caller's job is replaced, even if the upload then fails.
  job = std::move(**loaded);
  // An id recorded earlier ends the call without any request.
  if (job.remote_result_id) return *job.remote_result_id;
  if (job.status != kResultReady || !job.processing_receipt || job.processing_receipt->empty() || !job.remote_job_id ||
      job.remote_job_id->empty() || !is_share_code(job.share_code))
    return std::unexpected(std::string(kNotReady));

  api::Json registered;
  auto existing = api::request_json(
      client, "GET",
      "/api/results?userId=" + job.account_id + "&eventId=" + job.event_id + "&shareCode=" + job.share_code);
  if (existing) {
    // value() needs an object, so that is tested first. A missing "finalized" reads as null and
    // fails like false; such a Result is neither recorded nor posted again.
    if (!existing->is_object() || existing->value("finalized", api::Json()) != api::Json(true))
      return std::unexpected(std::string("Existing Face Swap Result is not finalized"));
    registered = std::move(*existing);
  } else if (is_not_found_reply(existing.error())) {
    // Read only when a post is needed, so a Result the gallery already has can be recorded without
    // its local file.
    auto file = result_file(job, root);
    if (!file) return std::unexpected(file.error());
    const std::vector<api::FormField> fields = {
        {"userId", job.account_id},
        {"eventId", job.event_id},
        {"mode", "faceswap"},
        {"printId", job.print_id},
        {"shareCode", job.share_code},
        {"serverAssignedPrintId", "true"},
        {"styleId", job.style_id},
        {"styleName", job.style_name},
        {"photoType", job.style_type},
        {"processingReceipt", *job.processing_receipt},
        {"aiJobIds", api::Json::array({*job.remote_job_id}).dump()},
    };
    auto reply = api::post_multipart(client, "POST", "/api/results", fields, *file, kMaxCaptureBytes);
    if (!reply) return std::unexpected(api_error_text(reply.error()));
    registered = std::move(*reply);
  } else {
    return std::unexpected(api_error_text(existing.error()));
  }

  // Replies of the look-up and of the post both pass this check before the id is stored.
  const api::Json* id = registered.is_object() && registered.contains("id") ? &registered["id"] : nullptr;
  if (!id || !id->is_string() || !is_valid_face_swap_id(id->get<std::string>()))
    return std::unexpected(std::string("Invalid Face Swap upload response"));
  job.remote_result_id = id->get<std::string>();
  job.status = std::string(kUploaded);
  // If the save fails, the stored record still lacks the id; the next call reloads it and goes
  // through the look-up again, not straight to a post.
  if (auto saved = save_face_swap_job(job, root); !saved) return std::unexpected(io_error_text(saved.error()));
  return *job.remote_result_id;
}

}  // namespace face_swap_job
