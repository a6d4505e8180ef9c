/*
 * Turns a job's local files and settings into a back-end submission, and JSON replies into typed
 * outcomes. A submission runs as look-up, photo upload, video upload and create request, and stops
 * at the first failure; a key the back end already knows yields the earlier job id with no upload.
 * Polling is a separate request whose reply becomes one of three states. Job ids from replies are
 * checked before they are returned, and no state is kept here between calls.
 */
#include "video_ai/video_ai_remote.h"

#include <nlohmann/json.hpp>
#include <span>

#include "ai/processing_remote.h"
#include "base/fsutil.h"
#include "base/ids.h"
#include "cloud/ai_job_lookup.h"
#include "cloud/api_upload.h"
#include "video_ai/video_ai_job.h"

namespace video_ai {

namespace {

constexpr std::size_t kMaxIdBytes = 128;
constexpr std::size_t kMaxKeyBytes = 250;
constexpr const char* kInvalidIdentity = "Invalid Video AI job identity";

bool is_remote_id(std::string_view text) { return ids::is_safe_id(text, kMaxIdBytes); }
// Bounds the length alone: an empty key and one of 251 bytes are both refused.
bool is_key(std::string_view key) { return !key.empty() && key.size() <= kMaxKeyBytes; }

// A missing key, a null, a value of another type and a reply that is no object all give nothing,
// so callers handle one case. For example, {"jobId": 7} reads as having no job id.
std::optional<std::string> text_member(const api::Json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  auto it = reply.find(key);
  if (it == reply.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_failed_status(std::string_view s) { return s == "failed" || s == "aborted" || s == "canceled"; }

std::unexpected<std::string> api_failure(const api::ApiError& error) {
  return std::unexpected(api::api_error_display(error));
}

}  // namespace

// Separates three answers: an error stops the submission, an empty optional lets it go on, and an
// id replaces it. Only "not_found" gives the empty optional, so an unclear reply does not lead to
// a second job.
Outcome<std::optional<std::string>> read_lookup_reply(const api::Json& reply) {
  auto status = text_member(reply, "status");
  if (!status) return std::unexpected(std::string("Video AI lookup status missing"));
  // A failed earlier job is an error rather than "none", because the caller would otherwise submit
  // again under the same key.
  if (is_failed_status(*status))
    return std::unexpected(std::string("Existing Video AI job failed; start a new capture"));
  if (*status == "not_found") return std::optional<std::string>();
  if (*status == "reconciliation_required")
    return std::unexpected(std::string("Video AI submission needs Backend reconciliation; do not submit again"));
  // Any other status, such as "processing" or "succeeded", counts as an existing job, provided the
  // reply names it with a valid id.
  auto id = text_member(reply, "jobId");
  if (!id || !is_remote_id(*id)) return std::unexpected(std::string("Video AI lookup job ID missing"));
  return id;
}

Outcome<std::optional<std::string>> lookup_video_ai_job(api::ApiClient& client, std::string_view account_id,
                                                        std::string_view idempotency_key) {
  if (!is_remote_id(account_id) || !is_key(idempotency_key)) return std::unexpected(std::string(kInvalidIdentity));
  auto reply = api::request_json(client, "GET", api::ai_job_lookup_path(account_id, "review_ai", idempotency_key));
  if (!reply) return api_failure(reply.error());
  return read_lookup_reply(*reply);
}

// Both captures must have been uploaded already, because the request names them by id and carries
// no file data. The settings' source path is not sent either.
Outcome<std::string> post_review_ai_job(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                        std::string_view capture_id, std::string_view video_capture_id,
                                        std::string_view idempotency_key, const VideoAiSettings& settings) {
  if (auto broken = validate_video_ai_settings(settings)) return std::unexpected(*broken);
  if (!is_remote_id(account_id) || !is_remote_id(event_id) || !is_remote_id(capture_id) ||
      !is_remote_id(video_capture_id) || !is_key(idempotency_key))
    return std::unexpected(std::string(kInvalidIdentity));
  // nlohmann::json keeps object keys sorted, as the back end expects.
  const api::Json body = {{"userId", account_id},
                          {"eventId", event_id},
                          {"captureId", capture_id},
                          {"videoCaptureId", video_capture_id},
                          {"audioMode", settings.video_ai_audio_mode},
                          {"speech", settings.video_ai_speech},
                          {"voice", settings.video_ai_voice},
                          {"idempotencyKey", idempotency_key}};
  auto reply = api::request_json(client, "POST", "/api/review-ai", body);
  if (!reply) return api_failure(reply.error());
  // Without a usable id the job could not be polled, so such a reply is a failure even though the
  // request itself succeeded.
  auto id = text_member(*reply, "jobId");
  if (!id || !is_remote_id(*id)) return std::unexpected(std::string("Video AI job ID missing"));
  return std::move(*id);
}

Outcome<std::string> send_video_ai_job(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                       std::string_view idempotency_key, const VideoAiSettings& settings,
                                       const std::filesystem::path& job_folder) {
  auto existing = lookup_video_ai_job(client, account_id, idempotency_key);
  if (!existing) return std::unexpected(existing.error());
  // The outer layer is the request's success and the inner one whether a job was found; both are
  // unwrapped to hand back the bare id.
  if (*existing) return std::move(**existing);
  // Both files are read before either upload starts, so a missing or oversized local file fails
  // without sending any media.
  auto photo = fsutil::read_file(job_folder / video_ai_job::kPhotoFile, video_ai_job::kMaxPhotoBytes,
                                 "Invalid Video AI capture");
  if (!photo) return std::unexpected(photo.error().text);
  auto video = fsutil::read_file(job_folder / video_ai_job::kSourceFile, kMaxMp4Bytes, "Invalid Video AI source");
  if (!video) return std::unexpected(video.error().text);
  // The span only views the bytes held by `photo`, which therefore has to stay alive during the
  // call.
  auto capture = ai_processing::upload_capture(
      client, std::span(reinterpret_cast<const std::uint8_t*>(photo->data()), photo->size()));
  if (!capture) return api_failure(capture.error());
  auto video_capture = api::upload_video_ai_capture(client, account_id, *video);
  if (!video_capture) return api_failure(video_capture.error());
  // The two capture ids live only in this call, so an attempt that ends before the remote job
  // exists uploads both files again next time.
  return post_review_ai_job(client, account_id, event_id, *capture, *video_capture, idempotency_key, settings);
}

// The text must begin with one of two back-end prefixes: "/api/results/7/video" passes, while a
// full URL with scheme and host does not. A missing or non-string value gives the same error.
Outcome<std::string> safe_result_path(const api::Json& reply, const char* key) {
  auto text = text_member(reply, key);
  if (!text || !(text->starts_with("/api/results/") || text->starts_with("/api/ai-output/")))
    return std::unexpected("Video AI " + std::string(key) + " missing or unsafe");
  return std::move(*text);
}

// A remote job that failed is still a successful parse, holding VideoAiFailed; the error side is
// for replies that cannot be used. submit_video_ai_job relies on this: it records the first as
// "failed" and leaves the record untouched for the second.
Outcome<VideoAiRemoteStatus> parse_video_ai_status(const api::Json& reply) {
  auto status = text_member(reply, "status");
  if (!status) return std::unexpected(std::string("Video AI status missing"));
  if (is_failed_status(*status))
    return VideoAiRemoteStatus(VideoAiFailed{text_member(reply, "error").value_or("Video AI failed")});
  if (*status == "pending" || *status == "processing" || *status == "queued") {
    VideoAiProcessing processing{text_member(reply, "stage").value_or("video"), false};
    // The reply is known to be an object here, since a status was read from it. A flag that is not
    // a boolean is ignored and counts as false.
    if (auto it = reply.find("reconciliationRequired"); it != reply.end() && it->is_boolean())
      processing.reconciliation_required = it->get<bool>();
    return VideoAiRemoteStatus(std::move(processing));
  }
  // An unknown status is an error rather than "still processing", so it surfaces instead of being
  // polled without end.
  if (*status != "succeeded") return std::unexpected(std::string("Unexpected Video AI status"));
  auto receipt = text_member(reply, "processingReceipt");
  // upload_video_ai_result applies the same limit, so a receipt it would reject does not make the
  // job ready: 4,096 bytes pass and 4,097 do not.
  if (!receipt || receipt->empty() || receipt->size() > video_ai_job::kMaxReceiptBytes)
    return std::unexpected(std::string("Video AI processing receipt missing"));
  auto image = safe_result_path(reply, "imageUrl");
  if (!image) return std::unexpected(image.error());
  auto video = safe_result_path(reply, "videoUrl");
  if (!video) return std::unexpected(video.error());
  return VideoAiRemoteStatus(VideoAiReady{std::move(*image), std::move(*video), std::move(*receipt)});
}

Outcome<VideoAiRemoteStatus> poll_video_ai_job(api::ApiClient& client, std::string_view remote_job_id) {
  // Checked first because the id becomes part of the request path.
  if (!is_remote_id(remote_job_id)) return std::unexpected(std::string("Invalid Video AI job ID"));
  auto reply = api::request_json(client, "GET", "/api/review-ai/jobs/" + std::string(remote_job_id));
  if (!reply) return api_failure(reply.error());
  return parse_video_ai_status(*reply);
}

}  // namespace video_ai
