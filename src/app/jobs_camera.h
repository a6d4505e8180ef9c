#pragma once
// Job starters and worker bodies of the camera page and the live preview.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/camera_area.h"

namespace app {

// Starts the camera discovery ("Finding Windows cameras…").
void start_camera_list(App& app);
void camera_list_worker(Sender<WorkerResult<CameraListing>> tx);

// One Insta360 setting to apply and save, or none to apply the saved ones again. Silent refusal
// while another camera operation runs.
void start_insta360_command(App& app, std::optional<camera::Insta360Setting> setting);

// The operator's test photo on the camera page ("Capturing test photo…").
void start_camera_test(App& app);

void camera_settings_worker(Sender<WorkerResult<nlohmann::json>> tx, std::string camera_id,
                            std::optional<camera::CameraSettingChange> change);

// The preview thread's body: the preview until it ends, then its one result.
void camera_preview_worker(camera::FrameSender frames, camera::chan::Sender<WorkerResult<std::monostate>> done,
                           std::optional<std::string> camera_id, camera::StopFlag stop);

// True while any camera job of the camera area holds the camera (the capture guard's part).
bool camera_job_running(const App& app);

}  // namespace app
