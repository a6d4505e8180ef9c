// Construction and per-frame steps of cameras and live view.
#include "app/apply_camera.h"
#include "app/jobs_camera.h"
#include "app/steps.h"
#include "core/core.h"

namespace app {

void construct_cameras(App& app) {
  auto& c = app.camera;
  if (auto dir = core::app_data_dir()) {
    if (auto id = camera::load_selected_camera(*dir); id && *id) c.selected_camera_id = **id;
    if (auto w = camera::load_webcam_settings(*dir)) c.webcam_settings = *w;
  }
}

void poll_cameras_rx(App& app, Frame&) {
  poll_slot(
      app.camera.cameras_rx, [&](WorkerResult<CameraListing> m) { apply_camera_listing(app, std::move(m)); },
      [&] { apply_camera_listing_closed(app); });
}

void poll_insta360_rx(App& app, Frame&) {
  poll_slot(
      app.camera.insta360_rx, [&](WorkerResult<std::monostate> m) { apply_insta360_result(app, std::move(m)); },
      [&] { apply_insta360_result(app, std::nullopt); });
}

void frame_drop_camera_test_texture(App& app, Frame&) {
  if (app.shell.page_id != "camera") app.camera.camera_test_texture.reset();
}

void poll_camera_test_rx(App& app, Frame&) {
  poll_slot(
      app.camera.camera_test_rx, [&](WorkerResult<camera::PreviewFrame> m) { apply_camera_test(app, std::move(m)); },
      [&] { apply_camera_test(app, std::nullopt); });
}

void poll_camera_settings_session(App& app, Frame&) {
  poll_camera_settings_session(app.camera.camera_settings_session);
}

void frame_live_view_housekeeping(App& app, Frame& frame) {
  auto& c = app.camera;
  // The DSLR settings panel lives only on the camera page, for a Canon or Nikon camera.
  if (app.shell.page_id != "camera" || !camera::is_dslr_camera_id(c.selected_camera_id)) {
    c.camera_settings_session = CameraSettingsSession{};
  }
  LiveViewConditions conditions;
  conditions.preview_mode = app.shell.preview_mode;
  conditions.capture_pending = app.frame.capture_requested;
  conditions.camera_job_running = camera_job_running(app);
  conditions.booth_wants_live_view = app.shell.page_id == "booth" && c.booth_wants_live_view;
  update_camera_preview(c.camera_preview, live_view_active(conditions), c.selected_camera_id, frame.now);
}

void frame_video_preview(App& app, Frame& frame) { advance_video_preview(app, frame); }

}  // namespace app
