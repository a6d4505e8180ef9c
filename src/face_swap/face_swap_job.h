#pragma once
// The Face Swap job: one record per guest Face Swap capture, from the moment the photo is saved
// until its Result is in the account's gallery. The record is saved before and after every network
// step of a run, so that a restart resumes where it stopped: an accepted remote job is polled again
// and never submitted twice, and a finished Result is never uploaded twice.
//
// Places: <data folder>/face-swap-processing/<account>/<job id>/ on disk (capture.jpg, result.jpg,
// result-framed.png), the record as the store document <job folder>/job.json (no backup copy).
//
// Each job has one lock of its own (lock_face_swap_job). Whoever changes a stored job while others
// may change it too (the upload workers, the result screen) holds the job's lock and changes the
// freshly read record (update_face_swap_job), so no one saves a stale copy over a newer one. The
// GUI thread only tries the lock and never waits for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/keyed_lock.h"
#include "cloud/api.h"
#include "face_swap/face_swap_styles.h"

namespace face_swap_job {

inline constexpr std::size_t kMinCaptureBytes = 3;
inline constexpr std::size_t kMaxCaptureBytes = 26'214'400;
inline constexpr std::size_t kMaxStyleNameCharacters = 200;
inline constexpr std::size_t kMaxReceiptBytes = 4'096;
// A stored job document larger than this is not read.
inline constexpr std::size_t kMaxJobDocumentBytes = 262'144;

inline constexpr std::string_view kCaptured = "captured";
inline constexpr std::string_view kSubmitting = "submitting";
inline constexpr std::string_view kNeedsRetake = "needs-retake";
inline constexpr std::string_view kStyleInvalid = "style-invalid";
inline constexpr std::string_view kPreflightError = "preflight-error";
inline constexpr std::string_view kProcessing = "processing";
inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kStarting = "starting";
inline constexpr std::string_view kResultReady = "result-ready";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kUploaded = "uploaded";

inline constexpr const char* kCaptureFile = "capture.jpg";
inline constexpr const char* kResultFile = "result.jpg";
inline constexpr const char* kFramedFile = "result-framed.png";

struct FaceSwapJob {
  std::string id;               // random v4 UUID, lower-case hyphenated; names the job folder
  std::string account_id;       // `accountId`
  std::string event_id;         // `eventId`
  std::string style_owner_id;   // `styleOwnerId`
  std::string style_id;         // `styleId`
  std::string style_name;       // `styleName`, at most 200 characters
  std::string style_type;       // "female", "male" or "couple"
  std::string print_id;         // `printId`
  std::string share_code;       // `shareCode`
  std::string idempotency_key;  // `idempotencyKey`
  std::optional<std::string> remote_job_id;
  std::optional<std::string> remote_result_id;
  bool auto_upload_requested = false;
  std::optional<std::string> processing_receipt;
  std::optional<std::uint64_t> guest_face_count;
  std::string status = std::string(kCaptured);
  std::optional<std::string> error;
  std::string created_at;  // RFC 3339, UTC as +00:00
  std::optional<std::string> frame_template_id;
  std::array<float, 2> frame_position{50.0F, 50.0F};  // x, y in percent
  bool operator==(const FaceSwapJob&) const = default;
};

// 1..100 bytes of A-Z a-z 0-9 - _.
bool is_valid_face_swap_id(std::string_view text);
std::optional<std::string> face_swap_id_if_valid(std::string_view text);
// "female", "male" or "couple".
bool is_face_swap_style_type(std::string_view type);
// 2 for a couple style, else 1.
std::size_t wanted_face_count(std::string_view style_type);

// The data folder joined with `face-swap-processing`; nothing is created.
core::Result<std::filesystem::path> face_swap_processing_folder();
// <root>/<account>/<job id>; "Invalid Face Swap job identity" for an unusable account or job id.
core::Result<std::filesystem::path> face_swap_job_folder(const std::filesystem::path& root, std::string_view account_id,
                                                         std::string_view job_id);

// The stored form: compact JSON, keys in declared order, absent values as null.
std::string job_document_text(const FaceSwapJob& job);
// Reads the stored form (required keys, strict types, a repeated key refused); applies no load rule.
core::Result<FaceSwapJob> parse_job_document(std::string_view text);

// A new job in the status "captured", saved, with its capture stored. "Invalid Face Swap capture"
// for a bad account, Event or style, or a capture that is not a JPEG of 3..26,214,400 bytes.
core::Result<FaceSwapJob> create_face_swap_job(const std::filesystem::path& root, std::string_view account_id,
                                               std::string_view event_id, const face_swap::FaceSwapStyle& style,
                                               std::span<const std::uint8_t> capture, std::string_view installation_id);
core::Status save_face_swap_job(const FaceSwapJob& job, const std::filesystem::path& root);
// The job, or nothing when it has no document; "Face Swap job is invalid" when it breaks a load rule.
core::Result<std::optional<FaceSwapJob>> load_face_swap_job(const std::filesystem::path& root,
                                                            std::string_view account_id, std::string_view job_id);

struct FaceSwapJobList {
  std::vector<FaceSwapJob> jobs;  // newest first
  std::size_t unreadable = 0;     // job folders that held no readable job
};
core::Result<FaceSwapJobList> list_face_swap_jobs(const std::filesystem::path& root, std::string_view account_id);
// "<n> saved Face Swap jobs could not be read"; the text a failed listing shows.
std::string unreadable_jobs_text(std::size_t count);
std::string list_failure_text(const core::Error& error);

core::Result<std::vector<std::uint8_t>> read_face_swap_capture(const FaceSwapJob& job,
                                                               const std::filesystem::path& root);
// The chosen style rebuilt from the job (image and thumbnail paths empty).
face_swap::FaceSwapStyle face_swap_job_style(const FaceSwapJob& job);

std::string io_error_text(const core::Error& error);
std::string api_error_text(const api::ApiError& error);
std::string image_error_text(const std::string& error);
std::string json_error_text(const std::string& error);

// ---- one lock per job ----
// Held while a stored job is read, changed and saved by someone who shares it with other threads.
using JobLock = keyed_lock::Held;
// Waits for the job's lock (worker threads).
JobLock lock_face_swap_job(std::string_view account_id, std::string_view job_id);
// The job's lock when no one holds it, else nothing (the GUI thread).
std::optional<JobLock> try_lock_face_swap_job(std::string_view account_id, std::string_view job_id);

// Under the held lock: loads the stored job, hands it to `change` and saves it when `change`
// succeeds. The changed job; "Face Swap job missing" when there is none; `change`'s refusal unchanged.
core::Result<FaceSwapJob> update_face_swap_job(const JobLock& held, const std::filesystem::path& root,
                                               std::string_view account_id, std::string_view job_id,
                                               const std::function<core::Status(FaceSwapJob&)>& change);

}  // namespace face_swap_job
