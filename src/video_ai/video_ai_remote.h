#pragma once
// The back end's side of a Video AI job: the look-up of an earlier submission by its idempotency
// key, the uploads of the guest photo and the source video, the creation of the remote job and its
// status. Each request is one blocking call on a worker thread; a failure is the text the job's
// run shows. The reply readers are separate so that every reply shape is checked the same way.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/api.h"
#include "video_ai/video_ai_settings.h"

namespace video_ai {

template <class T>
using Outcome = std::expected<T, std::string>;

// The back end still works on the job: "queued", "pending" or "processing".
struct VideoAiProcessing {
  std::string stage;  // the reply's `stage`, or "video"
  bool reconciliation_required = false;
  bool operator==(const VideoAiProcessing&) const = default;
};
struct VideoAiReady {
  std::string image_url;
  std::string video_url;
  std::string processing_receipt;
  bool operator==(const VideoAiReady&) const = default;
};
struct VideoAiFailed {
  std::string message;  // may be empty
  bool operator==(const VideoAiFailed&) const = default;
};
using VideoAiRemoteStatus = std::variant<VideoAiProcessing, VideoAiReady, VideoAiFailed>;

// The earlier remote job's id, nothing when the back end knows none, or the refusal's text.
Outcome<std::optional<std::string>> read_lookup_reply(const api::Json& reply);
Outcome<std::optional<std::string>> lookup_video_ai_job(api::ApiClient& client, std::string_view account_id,
                                                        std::string_view idempotency_key);

Outcome<std::string> post_review_ai_job(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                        std::string_view capture_id, std::string_view video_capture_id,
                                        std::string_view idempotency_key, const VideoAiSettings& settings);

// The look-up first (an earlier job is returned without uploading anything), then the photo and the
// video of the job folder are uploaded and the job is created. The remote job id.
Outcome<std::string> send_video_ai_job(api::ApiClient& client, std::string_view account_id, std::string_view event_id,
                                       std::string_view idempotency_key, const VideoAiSettings& settings,
                                       const std::filesystem::path& job_folder);

// The key's text when it is a back-end path under /api/results/ or /api/ai-output/, else
// "Video AI <key> missing or unsafe".
Outcome<std::string> safe_result_path(const api::Json& reply, const char* key);
Outcome<VideoAiRemoteStatus> parse_video_ai_status(const api::Json& reply);
Outcome<VideoAiRemoteStatus> poll_video_ai_job(api::ApiClient& client, std::string_view remote_job_id);

}  // namespace video_ai
