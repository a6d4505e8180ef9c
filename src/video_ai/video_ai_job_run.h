#pragma once
// Moving a Video AI job through the back end: one step of submission and status, the download of
// the finished image and video, and the upload of the video to the account's gallery. Every step
// saves the fields it learnt by read-modify-write of the stored record under the job's lock (held
// for the save only, never over a request, except by the gallery upload), so a restart repeats at
// most the step that was cut off: a submission is found again by its idempotency key, a download
// starts again, and a gallery upload is found again by its share code. Worker threads only.
#include <filesystem>
#include <string>
#include <utility>

#include "cloud/api.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_remote.h"

namespace video_ai_job {

// Submits the job when it has no remote job id, then checks its status once and records the
// outcome. `job` becomes the stored record as saved.
video_ai::Outcome<video_ai::VideoAiRemoteStatus> submit_video_ai_job(VideoAiJob& job, const std::filesystem::path& root,
                                                                     api::ApiClient& client);

// Downloads the image and the video of a "result-ready" job into its folder (nothing when both are
// there already) and sets "result-saved". The image path and the video path.
video_ai::Outcome<std::pair<std::filesystem::path, std::filesystem::path>> save_video_ai_result(
    VideoAiJob& job, const std::filesystem::path& root, api::ApiClient& client);

// The gallery link of the job's Result: the origin's /s/<share code>.
video_ai::Outcome<std::string> video_ai_gallery_link(const VideoAiJob& job, std::string_view origin);

// Uploads result.mp4 of a "result-saved" job as an animated Result (once: a Result the gallery
// already holds is only recorded) and stores its gallery link. The link.
video_ai::Outcome<std::string> upload_video_ai_result(VideoAiJob& job, const std::filesystem::path& root,
                                                      api::ApiClient& client);

}  // namespace video_ai_job
