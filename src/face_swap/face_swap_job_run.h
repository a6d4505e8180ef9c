#pragma once
// Moving a Face Swap job towards its Result: the run (preflight and submission, polling of the
// remote job, download of the output image), the Result file of a job, and the guest's request for
// an automatic upload. Each step changes the job and saves the whole record, so that a restart
// continues from the last saved state: a job with a remote job id is only polled, never submitted
// again. Worker threads only, except where said.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_remote.h"

namespace face_swap_job {

struct RunPolling {
  int max_polls = 120;
  std::chrono::milliseconds pause{3000};
};

// The job's Result file, or the failure text. Changes and saves the job.
face_swap::Outcome<std::filesystem::path> run_face_swap_job(FaceSwapJob& job, const std::filesystem::path& root,
                                                            api::ApiClient& client, const RunPolling& polling = {});

// result-framed.png while a frame is chosen, else result.jpg; "Face Swap Result file is missing or
// invalid" (not-found) unless it is a regular file that is not a link.
core::Result<std::filesystem::path> face_swap_result_path(const FaceSwapJob& job, const std::filesystem::path& root);

// Marks a ready job for upload without a further request: a quick local change of the stored
// record under the job's lock, which it only tries (the GUI thread calls it); `job` becomes the
// record as saved. kJobBusy while someone else (an upload) holds the lock: ask again later.
inline constexpr std::string_view kJobBusy = "Face Swap job is busy";
face_swap::Outcome<void> request_face_swap_auto_upload(FaceSwapJob& job, const std::filesystem::path& root);

// The job the per-frame update resumes: the newest (the list is newest first) with a remote job id
// whose status is neither "failed" nor "uploaded", passing over a ready job whose result.jpg exists
// (it needs no back end, so a Result whose upload failed never keeps older jobs from being polled).
const FaceSwapJob* job_to_resume(const std::vector<FaceSwapJob>& newest_first, const std::filesystem::path& root);

// The automatic-upload check's pick: the first job, newest first, that asked for it, has no gallery
// Result yet and whose key ("<account>/<job id>") is not in `started`.
const FaceSwapJob* job_to_auto_upload(const std::vector<FaceSwapJob>& newest_first,
                                      const std::set<std::string, std::less<>>& started);
std::string auto_upload_key(const FaceSwapJob& job);

}  // namespace face_swap_job
