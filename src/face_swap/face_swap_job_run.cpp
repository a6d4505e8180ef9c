/*
 * Carries a job from its stored capture to a result.jpg on disk, and picks from a list the job to
 * resume or upload next. run_face_swap_job reads its stage off the record: without a remote id it
 * submits, with one it goes straight to polling, then downloads and saves. Calling it again
 * therefore continues from the last save. It works on the caller's record, whereas
 * request_face_swap_auto_upload changes a freshly loaded one under the job's lock and sets the
 * flag that job_to_auto_upload looks for.
 */
#include "face_swap/face_swap_job_run.h"

#include <system_error>
#include <thread>

#include "base/fsutil.h"
#include "face_swap/face_swap_job_preflight.h"
#include "faces/face_detect.h"

namespace face_swap_job {

namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> saved_failure(const core::Error& error) { return std::unexpected(io_error_text(error)); }

bool is_ready_status(std::string_view status) { return status == kResultReady || status == kUploaded; }

}  // namespace

core::Result<fs::path> face_swap_result_path(const FaceSwapJob& job, const fs::path& root) {
  auto folder = face_swap_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(folder.error());
  // A chosen frame decides the file with no fallback: if result-framed.png is missing, this fails
  // even when result.jpg exists.
  fs::path file = *folder / (job.frame_template_id ? kFramedFile : kResultFile);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file, ec)) || !fs::is_regular_file(file, ec))
    return core::fail_not_found("Face Swap Result file is missing or invalid");
  return file;
}

face_swap::Outcome<fs::path> run_face_swap_job(FaceSwapJob& job, const fs::path& root, api::ApiClient& client,
                                               const RunPolling& polling) {
  auto folder = face_swap_job_folder(root, job.account_id, job.id);
  if (!folder) return std::unexpected(io_error_text(folder.error()));
  fs::path plain = *folder / kResultFile;
  std::error_code ec;
  // A ready status alone is not enough. When result.jpg is gone, the run falls through, polls the
  // known remote job and downloads the picture again.
  if (is_ready_status(job.status) && fs::is_regular_file(plain, ec)) {
    auto result = face_swap_result_path(job, root);
    if (!result) return std::unexpected(io_error_text(result.error()));
    return *result;
  }

  if (!job.remote_job_id) {
    job.status = std::string(kSubmitting);
    job.error.reset();
    if (auto saved = save_face_swap_job(job, root); !saved) return saved_failure(saved.error());
    auto capture = read_face_swap_capture(job, root);
    if (!capture) return std::unexpected(io_error_text(capture.error()));
    auto remote = face_swap::preflight_and_submit(client, *capture, job, root);
    if (!remote) return std::unexpected(remote.error());
    job.remote_job_id = std::move(*remote);
    job.status = std::string(kProcessing);
    // If the program stops after the back end accepted the job but before this save, the next run
    // submits again with the same idempotency key, and the look-up in preflight_and_submit can
    // adopt the accepted job.
    if (auto saved = save_face_swap_job(job, root); !saved) return saved_failure(saved.error());
  }

  face_swap::FaceSwapSucceeded done;
  for (int poll = 0;; ++poll) {
    // With max_polls = 3 the job is fetched at poll 0, 1 and 2, with a pause after each, and the
    // fourth pass returns this text. The status stays as last saved, so the job can be resumed.
    if (poll == polling.max_polls)
      return std::unexpected(std::string("Face Swap is still processing; resume this job later"));
    auto status = face_swap::fetch_face_swap_job_status(client, *job.remote_job_id);
    if (!status) return std::unexpected(status.error());
    if (auto* running = std::get_if<face_swap::FaceSwapInProgress>(&*status)) {
      job.status = running->status;
      if (auto saved = save_face_swap_job(job, root); !saved) return saved_failure(saved.error());
      std::this_thread::sleep_for(polling.pause);
      continue;
    }
    if (auto* failed = std::get_if<face_swap::FaceSwapFailed>(&*status)) {
      job.status = std::string(kFailed);
      job.error = failed->error;
      if (auto saved = save_face_swap_job(job, root); !saved) return saved_failure(saved.error());
      return std::unexpected(failed->error);
    }
    done = std::get<face_swap::FaceSwapSucceeded>(std::move(*status));
    break;
  }

  // For account a1 and remote job r7 only /api/ai-output/a1/r7/image passes. The download below is
  // built from the two ids, so this check makes sure the reply speaks of the same picture.
  if (done.image_url != "/api/ai-output/" + job.account_id + "/" + *job.remote_job_id + "/image")
    return std::unexpected(std::string("Face Swap output path does not match this account and job"));
  auto image = api::download_ai_output(client, job.account_id, *job.remote_job_id);
  if (!image) return std::unexpected(api_error_text(image.error()));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(image->data()), image->size());
  // PNG is accepted as well as JPEG, so result.jpg may hold PNG bytes despite its name.
  if (image->size() > kMaxCaptureBytes || !face_swap::is_png_or_jpeg(bytes))
    return std::unexpected(std::string("Invalid Face Swap Result image"));
  // The picture is written before the record says result-ready. A stop in between leaves the older
  // status with its remote id, and the next run polls and downloads again.
  if (auto written = fsutil::write_file_atomic(plain, *image); !written)
    return std::unexpected(io_error_text(written.error()));
  job.status = std::string(kResultReady);
  job.error.reset();
  job.processing_receipt = std::move(done.processing_receipt);
  if (auto saved = save_face_swap_job(job, root); !saved) return saved_failure(saved.error());
  return plain;
}

face_swap::Outcome<void> request_face_swap_auto_upload(FaceSwapJob& job, const fs::path& root) {
  // The stored record, changed under the job's lock: an upload that holds it may be about to record
  // the gallery Result, which a save of an older copy would lose.
  auto lock = try_lock_face_swap_job(job.account_id, job.id);
  if (!lock) return std::unexpected(std::string(kJobBusy));
  auto loaded = load_face_swap_job(root, job.account_id, job.id);
  if (!loaded) return std::unexpected(io_error_text(loaded.error()));
  if (!*loaded) return std::unexpected(std::string("Face Swap job missing"));
  FaceSwapJob& stored = **loaded;
  if (stored.status != kResultReady || stored.remote_result_id)
    return std::unexpected(std::string("Face Swap Result is not ready for upload"));
  // Checks the file that would be uploaded, framed or plain, before the request is stored.
  if (auto result = face_swap_result_path(stored, root); !result) return std::unexpected(io_error_text(result.error()));
  stored.auto_upload_requested = true;
  if (auto saved = save_face_swap_job(stored, root); !saved) return saved_failure(saved.error());
  job = std::move(stored);
  return {};
}

// The first match wins, so the newest job is resumed. A job without a remote id is passed over, as
// is a result-ready one whose result.jpg exists. The pointer refers into the given vector and must
// not outlive it.
const FaceSwapJob* job_to_resume(const std::vector<FaceSwapJob>& newest_first, const fs::path& root) {
  for (const FaceSwapJob& job : newest_first) {
    if (!job.remote_job_id || job.status == kFailed || job.status == kUploaded) continue;
    if (is_ready_status(job.status)) {
      auto folder = face_swap_job_folder(root, job.account_id, job.id);
      std::error_code ec;
      if (folder && fs::is_regular_file(*folder / kResultFile, ec)) continue;
    }
    return &job;
  }
  return nullptr;
}

// A valid id cannot contain a slash, so account a1 with job j9 gives a1/j9 and no other pair of
// valid ids gives the same key.
std::string auto_upload_key(const FaceSwapJob& job) { return job.account_id + "/" + job.id; }

// `started` holds keys from auto_upload_key. Without it the same job would be returned on each
// call until its record carries a remote_result_id.
const FaceSwapJob* job_to_auto_upload(const std::vector<FaceSwapJob>& newest_first,
                                      const std::set<std::string, std::less<>>& started) {
  for (const FaceSwapJob& job : newest_first)
    if (job.auto_upload_requested && !job.remote_result_id && !started.contains(auto_upload_key(job))) return &job;
  return nullptr;
}

}  // namespace face_swap_job
