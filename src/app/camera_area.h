#pragma once
// The cameras' fields of App: the camera list and the selection, the camera jobs' slots and status
// text, the DSLR settings panel's session, the live preview and the webcam settings (the live-view
// settings are one of the per-machine records, app.settings.live_view_settings).
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/shell_area.h"
#include "base/json_box.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "camera/camera_channel.h"
#include "camera/camera_frame.h"
#include "camera/camera_insta360.h"
#include "camera/camera_preview.h"
#include "camera/camera_settings.h"
#include "camera/live_view.h"
#include "platform/window.h"
#include "results/video_preview.h"
#include "views/camera_page.h"

namespace app {

// The success message of the camera discovery job.
struct CameraListing {
  std::vector<camera::CameraEntry> cameras;
  std::optional<std::string> warning;
};

// The DSLR settings panel of the camera page (GUI thread only).
struct CameraSettingsSession {
  std::string camera_id;                          // the camera the panel shows
  Slot<WorkerResult<json_box::JsonBox>> pending;  // the request in flight
  std::optional<json_box::JsonBox> reply;         // the last successful reply
  std::optional<std::string> error;               // the last error
  unsigned kelvin = 0;                            // 0 until a reply arrives
  bool first_load = true;                         // not yet read for this camera
  bool open() const { return pending.has_value(); }
};

struct LiveMotionEntry {
  Instant at;
  camera::PreviewFrame image;  // at most 480 pixels on its longer side
};

// The live-view controller's record.
struct CameraPreview {
  std::optional<platform::Texture> live_texture;  // "camera-live"
  std::optional<camera::FrameReceiver> frame_rx;  // present exactly while a preview thread runs
  std::optional<camera::chan::Receiver<WorkerResult<std::monostate>>> done_rx;
  camera::StopFlag stop;
  std::deque<LiveMotionEntry> live_motion;
  std::optional<std::string> error;
  bool started = false;
  bool running() const { return frame_rx.has_value(); }

  CameraPreview() = default;
  CameraPreview(CameraPreview&&) noexcept = default;
  CameraPreview& operator=(CameraPreview&&) noexcept = default;
  // A preview thread outliving its record (the window closed) is told to stop and let the camera go.
  ~CameraPreview() {
    if (stop) stop->store(true);
  }
};

struct CameraArea {
  std::string selected_camera_id;  // empty: the system's default camera
  std::vector<camera::CameraEntry> camera_list;
  // A listing has arrived (the list is what is connected, not merely not asked yet), and when.
  std::optional<Instant> camera_list_at;
  std::string camera_status;
  // The test photo's own line, drawn beside "Take test photo" (also the camera status text).
  std::string camera_test_status;
  // The live picture's failure for which the cameras were listed again (once per failure).
  std::optional<std::string> preview_error_checked;
  Slot<WorkerResult<CameraListing>> cameras_rx;
  Slot<WorkerResult<std::monostate>> insta360_rx;
  Slot<WorkerResult<camera::PreviewFrame>> camera_test_rx;  // the operator's test photo, decoded
  std::optional<platform::Texture> camera_test_texture;     // "camera-test"
  CameraSettingsSession camera_settings_session;
  CameraPreview camera_preview;
  camera::WebcamSettings webcam_settings;
  views::camera_page::Insta360Form insta360_form;  // the Insta360 Link card's values
  // Set each frame by the booth screens before the live-view step: the booth shows its capture
  // step (not for a mode that holds the camera itself), or its welcome step while liveViewTiming is
  // "always".
  bool booth_wants_live_view = false;
  // Set by the other camera users (capture, recording, a mode's camera job) while they hold the camera.
  bool other_camera_job_running = false;
  // The in-app preview of a result video (GUI thread only; its last frame instant is
  // FrameState::video_frame_at): idle, or one video playing or paused at its last frame.
  std::optional<platform::Texture> video_preview_texture;  // "video-preview"
  std::optional<std::filesystem::path> video_preview_path;
  std::optional<video_preview::VideoReader> video_preview_reader;
  bool video_preview_playing = false;
  std::string video_preview_status;  // shown under the video controls; empty: nothing to say
};

}  // namespace app
