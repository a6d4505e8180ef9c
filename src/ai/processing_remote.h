#pragma once
// The back-end steps of an AI job: staging its captures, submitting one Action, looking its Actions
// up by idempotency key (reconciliation), and polling the accepted Actions with the download of
// their output images. Each step saves the job after every change; blocking, worker threads only.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "ai/processing_job.h"
#include "cloud/api.h"

namespace ai_processing {

// A step's failure with this text.
inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

// A staged capture the back end still accepts: stamped in the past and under 45 minutes old.
bool is_fresh(const std::optional<StagedCapture>& capture, std::int64_t now_ms);

// POST /api/face-swap/capture with one JPEG or PNG: the capture id ("Capture must be JPEG or PNG",
// "Capture ID missing").
api::Result<std::string> upload_capture(api::ApiClient& client, std::span<const std::uint8_t> image);

// Reconciles, then uploads every capture (and Reference Merge image) that is not fresh, for the
// Actions the back end has not accepted.
std::expected<void, std::string> stage_captures(api::ApiClient& client, const std::filesystem::path& root,
                                                ProcessingJob& job);
// Stages, then submits the first Action without a remote job id: its id, or none when every Action
// is accepted. A failed or unreadable answer marks the submission uncertain.
std::expected<std::optional<std::string>, std::string> submit_processing_job(api::ApiClient& client,
                                                                             const std::filesystem::path& root,
                                                                             ProcessingJob& job);

// GET /api/desktop/ai-jobs/lookup for one Action's key.
api::Result<nlohmann::json> lookup_ai_job(api::ApiClient& client, std::string_view account_id,
                                          std::string_view idempotency_key);
// Adopts what the back end knows of every Action; changes and saves the job on success only.
std::expected<void, std::string> reconcile_processing_job(api::ApiClient& client, const std::filesystem::path& root,
                                                          ProcessingJob& job);
std::expected<void, std::string> mark_submission_uncertain(const std::filesystem::path& root, ProcessingJob& job,
                                                           std::string_view failure);

// One poll pass: the number of Actions whose output image is on disk.
std::expected<std::size_t, std::string> poll_processing_job(api::ApiClient& client, const std::filesystem::path& root,
                                                            ProcessingJob& job);

}  // namespace ai_processing
