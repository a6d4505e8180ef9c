#pragma once
// The Video AI job: one guest's order from the moment the photo is saved until its animated Result
// is in the account's gallery. It holds the guest photo, a private copy of the Event's source video
// and settings, the Result identity, and what the back end reported. The record is saved before and
// after every network step, so a restart continues the job instead of submitting it again.
//
// Places: <data folder>/video-ai-processing/<account>/<job id>/ on disk (guest.jpg, source.mp4,
// result.jpg or result.png, result.mp4), the record as the store document <job folder>/job.json.
//
// Each job has one lock (lock_video_ai_job). Every step that changes a stored job holds it only
// while it reads the stored record, changes its own fields and saves (update_video_ai_job), so one
// worker's save never drops a field another saved meanwhile; the gallery upload holds it from its
// share-code look-up to its save, so a Result is never uploaded twice at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/keyed_lock.h"
#include "video_ai/video_ai_settings.h"

namespace video_ai_job {

inline constexpr std::size_t kMinPhotoBytes = 3;
inline constexpr std::size_t kMaxPhotoBytes = 26'214'400;
inline constexpr std::size_t kMaxJobDocumentBytes = 16'384;
inline constexpr std::size_t kMaxReceiptBytes = 4'096;

inline constexpr std::string_view kCaptured = "captured";
inline constexpr std::string_view kSubmitting = "submitting";
inline constexpr std::string_view kProcessing = "processing";
inline constexpr std::string_view kReconciliationRequired = "reconciliation-required";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kResultReady = "result-ready";
inline constexpr std::string_view kResultSaved = "result-saved";

inline constexpr const char* kPhotoFile = "guest.jpg";
inline constexpr const char* kSourceFile = "source.mp4";
inline constexpr const char* kResultJpeg = "result.jpg";
inline constexpr const char* kResultPng = "result.png";
inline constexpr const char* kResultVideo = "result.mp4";

struct VideoAiJob {
  std::string id;               // random v4 UUID, lower-case hyphenated; names the job folder
  std::string account_id;       // `accountId`
  std::string event_id;         // `eventId`
  std::string print_id;         // `printId`
  std::string share_code;       // `shareCode`
  std::string idempotency_key;  // `idempotencyKey`
  video_ai::VideoAiSettings settings;
  std::optional<std::string> remote_job_id;
  std::string status = std::string(kCaptured);
  std::optional<std::string> error;
  std::optional<std::string> image_url;
  std::optional<std::string> video_url;
  std::optional<std::string> processing_receipt;
  std::optional<std::string> gallery_result_id;
  std::optional<std::string> gallery_url;
  std::string created_at;  // RFC 3339, UTC as +00:00
  bool operator==(const VideoAiJob&) const = default;
};

// The data folder joined with `video-ai-processing`; nothing is created.
core::Result<std::filesystem::path> video_ai_processing_folder();
// <root>/<account>/<job id>, the job id as given; "Invalid Video AI job identity" for an account
// that is not 1..128 bytes of A-Z a-z 0-9 - _ or a job id that is not a UUID.
core::Result<std::filesystem::path> video_ai_job_folder(const std::filesystem::path& root, std::string_view account_id,
                                                        std::string_view job_id);

// The stored form: compact JSON, the sixteen keys in order, absent values as null.
std::string job_document_text(const VideoAiJob& job);
// The stored form read back (required keys, strict types, a repeated key refused); no load rule.
core::Result<VideoAiJob> parse_job_document(std::string_view text);

// A new saved job ("captured") with the photo and a copy of the source video in its folder.
core::Result<VideoAiJob> create_video_ai_job(const std::filesystem::path& root, std::string_view account_id,
                                             std::string_view event_id, std::span<const std::uint8_t> photo,
                                             const std::filesystem::path& source_video,
                                             const video_ai::VideoAiSettings& settings,
                                             std::string_view installation_id);
core::Status save_video_ai_job(const VideoAiJob& job, const std::filesystem::path& root);
// The job, or nothing when it has no document.
core::Result<std::optional<VideoAiJob>> load_video_ai_job(const std::filesystem::path& root,
                                                          std::string_view account_id, std::string_view job_id);
// The account's jobs, newest first; unreadable entries are passed over.
core::Result<std::vector<VideoAiJob>> list_video_ai_jobs(const std::filesystem::path& root,
                                                         std::string_view account_id);

struct ResultFiles {
  std::filesystem::path image;  // result.jpg when it exists, else result.png
  std::filesystem::path video;  // result.mp4
  bool operator==(const ResultFiles&) const = default;
};
// Both paths when both files exist, else nothing.
core::Result<std::optional<ResultFiles>> video_ai_result_files(const VideoAiJob& job,
                                                               const std::filesystem::path& root);

// ---- one lock per job ----
keyed_lock::Held lock_video_ai_job(std::string_view account_id, std::string_view job_id);
std::optional<keyed_lock::Held> try_lock_video_ai_job(std::string_view account_id, std::string_view job_id);
// Under the held lock: loads the stored job, hands it to `change` and saves it when `change`
// succeeds. The changed job; "Video AI job missing" (not-found) when there is none.
core::Result<VideoAiJob> update_video_ai_job(const keyed_lock::Held& held, const std::filesystem::path& root,
                                             std::string_view account_id, std::string_view job_id,
                                             const std::function<core::Status(VideoAiJob&)>& change);
// The same, taking and releasing the job's lock around it.
core::Result<VideoAiJob> update_video_ai_job(const std::filesystem::path& root, std::string_view account_id,
                                             std::string_view job_id,
                                             const std::function<core::Status(VideoAiJob&)>& change);

}  // namespace video_ai_job
