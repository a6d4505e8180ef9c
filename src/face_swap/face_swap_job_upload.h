#pragma once
// The upload of a finished Face Swap Result to the account's gallery. Two workers may be asked to
// upload one job (the Face Swap upload worker and the upload queue's worker), so the upload holds
// the job's lock from the share-code look-up to the save and works on the freshly read record: a
// job is never uploaded twice at once, and a Result already registered is only recorded.
#include <filesystem>
#include <string>

#include "cloud/api.h"
#include "face_swap/face_swap_job.h"
#include "face_swap/face_swap_job_remote.h"

namespace face_swap_job {

// The gallery Result id. `job` is replaced by the stored record as changed and saved here.
face_swap::Outcome<std::string> upload_face_swap_result(FaceSwapJob& job, const std::filesystem::path& root,
                                                        api::ApiClient& client);

}  // namespace face_swap_job
