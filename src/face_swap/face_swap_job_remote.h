#pragma once
// The back end's side of a Face Swap job: the look-up of an earlier submission by its idempotency
// key, the submission that creates the remote job, and the remote job's status. Each request is
// one blocking call on a worker thread; every failure is the text the job's `error` or the run's
// outcome shows. The reply readers are separate so that every reply shape is checked the same way.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cloud/api.h"

namespace face_swap {

// The remote job is still running: "pending", "starting" or "processing".
struct FaceSwapInProgress {
  std::string status;
  bool operator==(const FaceSwapInProgress&) const = default;
};
struct FaceSwapSucceeded {
  std::string image_url;  // a back-end path under /api/ai-output/ or /api/results/
  std::string processing_receipt;
  bool operator==(const FaceSwapSucceeded&) const = default;
};
struct FaceSwapFailed {
  std::string error;
  bool operator==(const FaceSwapFailed&) const = default;
};
using FaceSwapJobStatus = std::variant<FaceSwapInProgress, FaceSwapSucceeded, FaceSwapFailed>;

template <class T>
using Outcome = std::expected<T, std::string>;

// The look-up path with its query (userId, kind "face_swap", key), each value form-encoded.
std::string lookup_path(std::string_view account_id, std::string_view idempotency_key);
// The earlier remote job's id, nothing when the back end knows none, or the refusal's text.
Outcome<std::optional<std::string>> read_lookup_reply(const api::Json& reply);
Outcome<std::optional<std::string>> lookup_face_swap_job(api::ApiClient& client, std::string_view account_id,
                                                         std::string_view idempotency_key);

// The submission's `jobId`, or "Face Swap job ID missing".
Outcome<std::string> read_submit_reply(const api::Json& reply);
Outcome<std::string> submit_face_swap_job(api::ApiClient& client, std::string_view account_id,
                                          std::string_view event_id, std::string_view capture_id,
                                          std::string_view style_id, std::string_view style_owner_id,
                                          std::string_view style_type, std::string_view idempotency_key);

Outcome<FaceSwapJobStatus> read_status_reply(const api::Json& reply);
Outcome<FaceSwapJobStatus> fetch_face_swap_job_status(api::ApiClient& client, std::string_view remote_job_id);

}  // namespace face_swap
