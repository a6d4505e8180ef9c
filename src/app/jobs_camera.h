#pragma once
// Job starters and worker bodies of the camera page and the live preview.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/camera_area.h"
#include "app/frame.h"

namespace app {

// Starts the camera discovery ("Finding Video4Linux cameras…").
void start_camera_list(App& app);
void camera_list_worker(Sender<WorkerResult<CameraListing>> tx);

// One Insta360 setting to apply and save, or none to apply the saved ones again. Silent refusal
// while another camera operation runs.
void start_insta360_command(App& app, std::optional<camera::Insta360Setting> setting);

// The operator's test photo on the camera page is started by `start_camera_test_photo` (jobs_capture.h).

void camera_settings_worker(Sender<WorkerResult<json_box::JsonBox>> tx, const std::string& camera_id,
                            const std::optional<camera::CameraSettingChange>& change);

// The preview thread's body: the preview until it ends, then its one result.
void camera_preview_worker(camera::FrameSender frames, camera::chan::Sender<WorkerResult<std::monostate>> done,
                           const std::optional<std::string>& camera_id, const camera::StopFlag& stop);

// ---- the in-app preview of a result video (GUI thread) ----
// Stops any preview, opens the video and shows its first frame as "video-preview"; a failure, or a
// video without frames ("Video has no frames"), only sets video_preview_status.
void start_video_preview(App& app, const std::filesystem::path& path, Instant now = Clock::now());
// Releases the reader, forgets the path and drops the texture.
void stop_video_preview(App& app);
// The per-frame step: on the pages that show videos, the next frame at most every 33 ms; the end
// stops playing with the last frame kept; a read failure stops it with its text.
void advance_video_preview(App& app, Frame& frame);
// The preview card drawn under a video: its controls, the status caption, and the current frame
// fitted into 480 × 270.
void toggle_video_preview(App& app, const std::filesystem::path& path, Instant now = Clock::now());

// True while any camera job of the camera area holds the camera (the capture guard's part).
bool camera_job_running(const App& app);

}  // namespace app
