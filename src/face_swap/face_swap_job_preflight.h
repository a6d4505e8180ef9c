#pragma once
// The first network step of a Face Swap job: adopt an earlier submission of the same capture, or
// check the guest photo and the chosen style here, crop the photo around the guest's face(s),
// stage the crop and create the remote job. Runs on a worker thread while the job is "submitting".
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "cloud/api.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_remote.h"

namespace face_swap {

// The remote job id (an adopted one or a new one), or the failure text. A local refusal is also
// recorded on `job` ("needs-retake", "style-invalid" or "preflight-error" with its `error`) and
// saved under `root`; a failed look-up, upload or submission leaves the job's status as it was.
// The job's account, Event, style and idempotency key are the ones sent.
Outcome<std::string> preflight_and_submit(api::ApiClient& client, std::span<const std::uint8_t> capture,
                                          face_swap_job::FaceSwapJob& job, const std::filesystem::path& root);

}  // namespace face_swap
