#pragma once
// What the camera jobs' messages change in App, and the live-view controller.
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/camera_area.h"

namespace app {

void apply_camera_listing(App& app, WorkerResult<CameraListing> message);
void apply_camera_listing_closed(App& app);
void apply_insta360_result(App& app, std::optional<WorkerResult<std::monostate>> message);  // nothing: closed
void apply_camera_test(App& app, std::optional<WorkerResult<camera::PreviewFrame>> message);

// The camera chosen on the Camera page is known to be gone: a listing has arrived and no entry
// of it has the chosen id (the system default is never missing).
bool selected_camera_missing(const CameraArea& camera);
// While the booth waits on a camera: lists the cameras again once when the live picture fails
// (the failure may be a camera that was unplugged), and every 5 s while the chosen one is missing
// (so that a camera plugged in again is found without the operator).
void recheck_missing_camera(App& app, Instant now);

// ---- live view ----
// Once per GUI frame: starts, follows and stops the preview thread; takes the newest frame into
// the "camera-live" texture.
void update_camera_preview(CameraPreview& preview, bool active, const std::string& camera_id, Instant now);
void stop_camera_preview(CameraPreview& preview);
void push_live_motion_frame(CameraPreview& preview, const camera::PreviewFrame& frame, Instant now);
std::vector<camera::PreviewFrame> collect_live_motion_frames(const CameraPreview& preview, float live_seconds,
                                                             Instant now);

// The conditions of the live view's active flag.
struct LiveViewConditions {
  bool preview_mode = false;
  bool capture_pending = false;
  bool camera_job_running = false;  // capture, recording, test photo, a mode's camera job, settings session, Insta360
  bool booth_wants_live_view = false;
};
bool live_view_active(const LiveViewConditions& c);

// ---- DSLR settings panel ----
// What the operator did on the card this frame.
struct CameraSettingsAction {
  bool read = false;                                  // "Read camera settings"
  std::optional<camera::CameraSettingChange> change;  // a changed value
};
// The panel's rules for one frame (without drawing): resets the session for another camera,
// starts the due read or the operator's request. Returns whether the controls are usable.
bool step_camera_settings_session(CameraSettingsSession& session, const std::string& selected_id, bool idle,
                                  const CameraSettingsAction& action);
void poll_camera_settings_session(CameraSettingsSession& session);
// Draws the "Canon / Nikon" card with ImGui and runs the step above.
void show_camera_settings_panel(CameraSettingsSession& session, const std::string& selected_id, bool idle);

}  // namespace app
