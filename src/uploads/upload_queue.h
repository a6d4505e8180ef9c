#pragma once
// The per-account upload queue: one UploadJob for every Result that is to reach the cloud gallery,
// kept as one compact JSON document in the document store and changed whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace upload_queue {

inline constexpr std::string_view kPending = "pending";
inline constexpr std::string_view kUploading = "uploading";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kFailed = "failed";

inline constexpr std::size_t kMaxQueueBytes = 4194304;
inline constexpr std::size_t kMaxOriginals = 32;

struct UploadJob {
  std::string id;
  std::string event_id;
  std::string template_id;
  std::string print_id;
  std::string share_code;
  std::filesystem::path result_path;
  std::vector<std::filesystem::path> original_paths;
  std::optional<std::string> remote_result_id;
  std::uint64_t next_original = 0;
  std::string status = std::string(kPending);
  std::uint32_t attempts = 0;
  std::optional<std::string> error;
  std::string mode = "photo";
  std::optional<std::string> processing_receipt;
  std::vector<std::string> ai_job_ids;
  std::optional<std::string> authorization_id;
  std::optional<std::string> source_job_id;
  std::optional<std::filesystem::path> live_path;
  std::uint8_t progress = 0;

  bool operator==(const UploadJob&) const = default;
};

struct UploadQueue {
  std::vector<UploadJob> jobs;
  bool operator==(const UploadQueue&) const = default;
};

// What the queue needs of a saved Result.
struct LocalResult {
  std::string id;
  std::string print_id;
  std::string share_code;
  std::filesystem::path result_path;
  std::vector<std::filesystem::path> original_paths;
};

// ---- document ----
bool is_valid_id(std::string_view text);
bool all_valid_ids(const std::vector<std::string>& ids);
bool is_external_mode(std::string_view mode);
// A job of this mode sends one file and registers nothing first: a mode job handed to its mode's
// upload, or a tethered studio original. The others register the Result, then send its files.
bool is_single_step_mode(std::string_view mode);

core::Result<std::string> queue_key(const std::filesystem::path& data_dir, std::string_view account_id);
core::Result<UploadQueue> load_queue(const std::filesystem::path& data_dir, std::string_view account_id);
core::Status save_queue(const UploadQueue& queue, const std::filesystem::path& data_dir, std::string_view account_id);

std::string to_json(const UploadQueue& queue);  // throws on paths that are not UTF-8
core::Result<UploadQueue> from_json(std::string_view text);

// Changes the stored queue by read-modify-write under the queue's lock, so that two threads never
// save over each other's changes. `change` returns true when it changed something; only then is
// the queue saved. Returns what `change` returned.
core::Result<bool> update_queue(const std::filesystem::path& data_dir, std::string_view account_id,
                                const std::function<bool(UploadQueue&)>& change);

// The check a job must pass before any byte of it is sent; changes nothing.
core::Status check_job(std::string_view account_id, const UploadJob& job);

// "original-1.jpg", "original-2.png" … under which the originals are sent.
std::vector<std::string> original_upload_names(const std::vector<std::filesystem::path>& originals);

// ---- operations on a loaded queue ----
core::Result<bool> enqueue_photo_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                        std::string_view template_id);
core::Result<bool> enqueue_ai_result(UploadQueue& queue, const LocalResult& result, std::string_view event_id,
                                     std::string_view template_id, std::string_view processing_receipt,
                                     const std::vector<std::string>& ai_job_ids);
// `print_id` and `share_code` are a fresh Result identity for the export.
core::Result<bool> enqueue_studio_export(UploadQueue& queue, std::string_view studio_image_id,
                                         std::string_view event_id, const std::filesystem::path& result_jpg,
                                         const std::function<std::pair<std::string, std::string>()>& new_identity);
core::Result<bool> enqueue_external_upload(UploadQueue& queue, std::string_view mode, std::string_view upload_id,
                                           std::string_view event_id, const std::filesystem::path& result_file,
                                           const std::optional<std::string>& source_job_id);

// Applies a guest's edit (PNG bytes in, PNG bytes out) to a Result whose upload has not started,
// always starting from the pristine copy "result-original.png". Returns the Result image path.
using ResultEdit = std::function<core::Result<std::string>(const std::string& png)>;
core::Result<std::filesystem::path> edit_queued_result(UploadQueue& queue, std::string_view account_id,
                                                       std::string_view job_id, const ResultEdit& apply_edit);

bool retry_job(UploadQueue& queue, std::string_view job_id);
std::size_t retry_all_failed(UploadQueue& queue);
bool remove_job(UploadQueue& queue, std::string_view job_id);
bool recover_interrupted(UploadQueue& queue);
bool set_live_path(UploadQueue& queue, const std::filesystem::path& result_path,
                   const std::filesystem::path& live_path);

}  // namespace upload_queue
