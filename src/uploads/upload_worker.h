#pragma once
// The result upload worker: runs one job of an account's upload queue. Result jobs ("photo", "ai",
// "tethered") are registered here (authorization of a Photo Result's files, lookup by share code,
// registration upload, finalisation, live clip); an "animated" job is a saved Animated recording
// sent by animated::upload_recording; the other mode jobs ("faceswap", "reviewai", "horoscope") are
// handed to the owning mode's upload, registered with set_mode_upload.
//
// Every change the worker makes to the stored queue is a read-modify-write of the one job under
// the queue's lock (upload_queue::update_queue), so jobs that the GUI thread adds or changes while
// an upload runs are kept.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "cloud/api_upload.h"
#include "print/print_authorization.h"
#include "uploads/upload_queue.h"

namespace upload_queue {

template <class T>
using TextResult = std::expected<T, std::string>;

inline constexpr std::uint64_t kResultFileLimit = 26214400;
inline constexpr std::uint64_t kClipLimit = 104857600;

// Runs the job `job_id`, which must be "pending": marks it "uploading" (attempts + 1, progress 0),
// uploads, then marks it "completed" (progress 100) or "failed" with the text. `queue` is the
// caller's copy; on return it holds the stored queue. Returns the failure text, if any.
std::optional<std::string> run_job(UploadQueue& queue, const std::filesystem::path& data_dir,
                                   std::string_view account_id, std::string_view job_id, api::ApiClient& client,
                                   const api::UploadProgress& progress);

// One upload attempt for `job` (a copy of the stored job, status "uploading"). Saves the
// authorization id and the remote Result id into the stored job as soon as they are known, and
// leaves them in `job` too. The job check runs before any file is read.
TextResult<void> upload_job(UploadJob& job, const std::filesystem::path& data_dir, std::string_view account_id,
                            api::ApiClient& client, const api::UploadProgress& progress);

// The Photo Result's authorization, the first step of its upload: the print's request
// (print/print_authorization.h).
using print_authorization::authorize_result;
// POST /api/results/<account>/<remote Result id>/animated.
TextResult<void> upload_animated_clip(api::ApiClient& client, std::string_view account_id,
                                      std::string_view remote_result_id, const std::filesystem::path& clip_path);

// The text parts of a Result's registration, in their fixed order.
std::vector<api::FormField> result_fields(std::string_view account_id, const UploadJob& job);

// ---- uploads of the other modes ----
// A mode's own upload of a mode job: the gallery Result id or link, or an error text. It gets the
// job after the checks of this module (source job id present for "faceswap", "reviewai",
// "horoscope"); it loads its own job record and reports "… job missing" itself.
using ModeUpload = std::function<TextResult<std::string>(api::ApiClient& client, const std::filesystem::path& data_dir,
                                                         std::string_view account_id, const UploadJob& job)>;
// Registered by the mode's module ("animated", "faceswap", "reviewai", "horoscope"); an empty
// function removes the registration. Until a mode registers, its jobs fail with
// "<mode> uploads are not available".
void set_mode_upload(std::string_view mode, ModeUpload upload);
// What a mode's upload answers while its job is busy (a step of it running): the queue's job stays
// pending, its attempt not counted, for a later run.
inline constexpr std::string_view kModeUploadBusy = "The Result's job is busy; its upload waits";

}  // namespace upload_queue

namespace share {
// Removes every field named actionCount, styleId or staging, keeping the others' order.
void drop_internal_result_fields(std::vector<api::FormField>& fields);
}  // namespace share
