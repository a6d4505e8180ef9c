#include "ai/processing_run.h"

#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ai/processing_create.h"
#include "ai/processing_remote.h"
#include "base/fsutil.h"
#include "uploads/upload_queue.h"

namespace ai_processing {

namespace fs = std::filesystem;

namespace {

bool stopped(const std::atomic<bool>& stop) { return stop.load(std::memory_order_relaxed); }

}  // namespace

std::expected<results::SavedResult, std::string> save_ai_result(ProcessingJob& job, const fs::path& root,
                                                                const fs::path& templates_root,
                                                                const fs::path& results_folder,
                                                                std::string_view origin) {
  if (!validate_processing_job(job)) return failure("Invalid Processing job");
  for (const auto& id : job.remote_job_ids)
    if (!id) return failure("Every AI Action must be accepted before saving Result");
  std::vector<results::Photo> images;
  for (std::size_t i = 0; i < job.shot_count; ++i) {
    auto path = ai_settings::processed_image_path(job, root, i);
    if (!path) return failure(io_error_text(path.error()));
    auto bytes = fsutil::read_file(*path, kMaxImageBytes + 1, "Processed AI image is too large");
    if (!bytes) return failure(io_error_text(bytes.error()));
    if (!is_png_bytes({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}))
      return failure(fmt::format("Processed Action {} is invalid", i + 1));
    images.emplace_back(bytes->begin(), bytes->end());
  }
  auto saved = results::save_result_with_identity(templates_root, results_folder, job.template_id, job.account_id,
                                                  job.event_id, images, origin, job.id,
                                                  result_identity::ResultIdentity{job.print_id, job.share_code});
  if (!saved) return failure(result_error_text(saved.error()));
  ProcessingJob next = job;
  next.status = kResultReady;
  next.stage = "result-saved";
  next.error.reset();
  if (auto ok = save_processing_job(next, root); !ok) return failure(io_error_text(ok.error()));
  job = std::move(next);
  return std::move(*saved);
}

std::expected<bool, std::string> queue_ai_result_upload(const ProcessingJob& job, const fs::path& results_folder,
                                                        const fs::path& data_folder) {
  if (!validate_processing_job(job)) return failure("Invalid Processing job");
  if (job.status != kResultReady) return failure("AI Result is not ready for upload");
  std::vector<std::string> ai_ids;
  for (const auto& id : job.remote_job_ids) {
    if (!id) return failure("AI job IDs incomplete");
    ai_ids.push_back(*id);
  }
  const std::string* receipt = nullptr;
  for (const auto& r : job.processing_receipts)
    if (r) {
      receipt = &*r;
      break;
    }
  if (!receipt) return failure("AI processing receipt missing");
  auto listed = results::list_results(results_folder, job.account_id, job.event_id);
  if (!listed) return failure(result_error_text(listed.error()));
  auto found = results::find_result_in_list(*listed, job.id);
  if (!found) return failure("Local AI Result missing");
  if (found->templateId != job.template_id || found->printId != job.print_id || found->shareCode != job.share_code ||
      found->originalCount != job.shot_count)
    return failure("Local AI Result identity mismatch");
  upload_queue::LocalResult local{found->id, *found->printId, *found->shareCode, found->resultPath,
                                  found->originalPaths};
  // Changed under the queue's lock by one read-modify-write: the upload worker writes the same
  // document, and a copy loaded earlier would save over its progress.
  std::optional<std::string> refused;
  auto changed = upload_queue::update_queue(data_folder, job.account_id, [&](upload_queue::UploadQueue& queue) {
    auto added = upload_queue::enqueue_ai_result(queue, local, job.event_id, job.template_id, *receipt, ai_ids);
    if (!added) {
      refused = added.error().text;
      return false;
    }
    return *added;
  });
  if (!changed) return failure(io_error_text(changed.error()));
  if (refused) return failure(*refused);
  return *changed;
}

RunClock system_run_clock() {
  return RunClock{[] { return std::chrono::steady_clock::now(); },
                  [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

std::expected<void, std::string> ai_run_loop(api::ApiClient& client, const RunFolders& folders, ProcessingJob& job,
                                             const std::atomic<bool>& stop, const ProgressReporter& report,
                                             const RunClock& clock) {
  const auto progress = [&] {
    if (report) report(job);
  };
  if (!validate_processing_job(job)) return failure("Invalid Processing job");
  if (job.status == kFailed && !job.guest_face_counts.empty() && !all_face_counts_present(job))
    return failure("Retry AI preparation before processing");
  if (job.status == kResultReady) {
    auto queued = queue_ai_result_upload(job, folders.results_folder, folders.data_folder);
    if (!queued) return failure(queued.error());
    progress();
    return {};
  }
  const auto deadline = clock.now() + kRunDeadline;
  const auto unsubmitted = [&] {
    for (const auto& id : job.remote_job_ids)
      if (!id) return true;
    return false;
  };
  while (unsubmitted()) {
    if (stopped(stop)) return failure("AI run stopped; saved work can resume");
    if (clock.now() >= deadline) return failure("AI run timed out; resume from Processing");
    auto submitted = submit_processing_job(client, folders.root, job);
    if (!submitted) return failure(submitted.error());
    progress();
  }
  if (stopped(stop)) return failure("AI run stopped; accepted jobs can resume");
  for (;;) {
    if (clock.now() >= deadline) return failure("AI run timed out; accepted jobs can resume");
    auto ready = poll_processing_job(client, folders.root, job);
    if (!ready) return failure(ready.error());
    progress();
    if (*ready == job.shot_count) break;
    if (stopped(stop)) return failure("AI run stopped; accepted jobs can resume");
    for (int i = 0; i < kPollSlices; ++i) {
      clock.sleep(kPollSlice);
      if (stopped(stop)) return failure("AI run stopped; accepted jobs can resume");
    }
  }
  auto saved = save_ai_result(job, folders.root, folders.templates_root, folders.results_folder, client.origin);
  if (!saved) return failure(saved.error());
  progress();
  auto queued = queue_ai_result_upload(job, folders.results_folder, folders.data_folder);
  if (!queued) return failure(queued.error());
  progress();
  return {};
}

}  // namespace ai_processing
