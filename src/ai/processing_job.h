#pragma once
// The AI Booth job: one record per guest session from the moment its captures are stored until its
// AI Result is saved and handed to the upload queue. Most fields are per-Action lists (entry i
// belongs to Action i + 1). The record is saved before each network step, so that a restart resumes
// or reconciles it instead of submitting twice.
//
// Places: <data folder>/processing/<account>/<job id>/ on disk (captures, reference and output
// images), the record as the store document <job folder>/job.json with the previous version in
// <job folder>/job.bak.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "cloud/api.h"
#include "results/results.h"

namespace ai_processing {

inline constexpr std::size_t kMaxShots = 32;
inline constexpr std::size_t kMaxJobDocumentBytes = 131'072;
inline constexpr std::size_t kMaxErrorBytes = 2'000;
inline constexpr std::size_t kMaxStageBytes = 100;
inline constexpr std::size_t kMaxReceiptBytes = 4'096;
// Captures, reference images and AI output images are at most this long.
inline constexpr std::size_t kMaxImageBytes = 26'214'400;

inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kProcessing = "processing";
inline constexpr std::string_view kReconciling = "reconciling";
inline constexpr std::string_view kResultReady = "result-ready";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kCanceled = "canceled";

// A capture the back end accepted for an Action, and when (ms since 1970).
struct StagedCapture {
  std::string id;
  std::int64_t staged_at_ms = 0;
  bool operator==(const StagedCapture&) const = default;
};

struct ProcessingJob {
  std::string id;
  std::string account_id;
  std::string event_id;
  std::string template_id;
  std::string style_id;
  std::string print_id;
  std::string share_code;
  std::uint64_t shot_count = 0;
  std::string status = std::string(kQueued);
  std::string stage = std::string(kQueued);
  std::optional<std::string> error;
  std::string created_at;
  std::vector<std::string> idempotency_keys;
  std::vector<std::optional<std::string>> remote_job_ids;
  std::vector<std::optional<std::uint8_t>> guest_face_counts;
  std::vector<std::optional<std::uint8_t>> reference_face_counts;
  std::vector<std::optional<StagedCapture>> capture_ids;
  std::vector<std::optional<StagedCapture>> reference_capture_ids;
  std::vector<std::optional<std::string>> processing_receipts;
  bool operator==(const ProcessingJob&) const = default;
};

// 1..100 bytes of A-Z a-z 0-9 - _ (account, Event, Template and remote job ids).
bool is_job_identifier(std::string_view text);
bool is_reference_merge(const ProcessingJob& job);
// Every entry of the list present, and the list `shot_count` long.
bool all_face_counts_present(const ProcessingJob& job);

// The data folder joined with `processing`.
core::Result<std::filesystem::path> processing_root_folder();
// <root>/<account>/<job id>; "Invalid Processing identity" for an unusable account or job id.
core::Result<std::filesystem::path> processing_job_folder(const std::filesystem::path& root,
                                                          std::string_view account_id, std::string_view job_id);

// Success or "Invalid Processing job".
core::Status validate_processing_job(const ProcessingJob& job);

// The stored form: compact JSON, keys in declared order, absent entries as null.
std::string job_document_text(const ProcessingJob& job);
// Reads the stored form (required keys, strict types, a repeated key refused); does not validate.
core::Result<ProcessingJob> parse_job_document(std::string_view text);

// Validates, then writes job.json after keeping the current one as job.bak. The job folder must
// exist ("Processing job missing"): saving never creates a job.
core::Status save_processing_job(const ProcessingJob& job, const std::filesystem::path& root);
// job.json, else job.bak; damaged or foreign documents count as none.
core::Result<std::optional<ProcessingJob>> load_processing_job(const std::filesystem::path& root,
                                                               std::string_view account_id, std::string_view job_id);
core::Result<bool> processing_job_exists(const std::filesystem::path& root, std::string_view account_id,
                                         std::string_view job_id);
// The account's jobs, newest first (by `createdAt` as bytes, stable).
core::Result<std::vector<ProcessingJob>> list_processing_jobs(const std::filesystem::path& root,
                                                              std::string_view account_id);
const ProcessingJob* find_record_by_id(const std::vector<ProcessingJob>& jobs, std::string_view id);
ProcessingJob* find_record_by_id(std::vector<ProcessingJob>& jobs, std::string_view id);

// The reply's `jobId`, or "AI lookup job ID missing".
std::expected<std::string, std::string> read_remote_job_id(const nlohmann::json& reply);

// The texts a failure leaves in a job's `error` or in a run's outcome.
std::string api_error_text(const api::ApiError& error);
std::string io_error_text(const core::Error& error);
std::string image_error_text(const std::string& error);
std::string result_error_text(const results::ResultError& error);

// The longest run of whole UTF-8 characters from the start that fits in `max_bytes`.
std::string cut_to_whole_characters(std::string_view text, std::size_t max_bytes = kMaxErrorBytes);

// The wall clock in ms since 1970; tests replace it to age staged captures. Empty restores the clock.
using WallClock = std::function<std::int64_t()>;
void set_wall_clock_for_tests(WallClock clock);
std::int64_t wall_now_ms();

}  // namespace ai_processing
