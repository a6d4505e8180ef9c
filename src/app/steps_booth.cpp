// Construction and per-frame steps of the guest booth and its capture results (order and meaning:
// app/steps.h). The capture result itself is taken in by the camera area's poll through
// app::apply_capture_outcome (app/jobs_capture.h).
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/jobs_results.h"
#include "app/modes/registry.h"
#include "app/steps.h"

namespace app {

namespace {

// The booth page shows the capture screen of a mode that runs the live view.
bool on_live_capture_screen(const App& app) {
  const BoothArea& b = app.booth;
  return app.shell.page_id == "booth" && b.session && b.session->phase == guest::BoothPhase::Capture &&
         session_mode_uses_live_view(app);
}

}  // namespace

void frame_capture_fullscreen(App& app, Frame& frame) {
  const bool wanted =
      on_live_capture_screen(app) && !app.shell.preview_mode && app.settings.live_view_settings.fullScreen;
  if (wanted == app.frame.capture_fullscreen) return;
  app.frame.capture_fullscreen = wanted;
  // The kiosk already holds the window in full screen: leaving the capture screen must not undo it.
  if (!app.workspace.kiosk.window_flag) frame.send(platform::ViewportCommand::fullscreen(wanted));
}

void poll_capture_rx(App& app, Frame& frame) {
  poll_capture_job(app, frame);
  frame_capture_fullscreen(app, frame);
  const bool live = on_live_capture_screen(app) && !app.shell.preview_mode;
  if (!live) {
    app.frame.capture_requested = false;
    return;
  }
  // The still capture starts once the preview has let go of the camera.
  if (app.frame.capture_requested && !app.camera.camera_preview.running()) {
    app.frame.capture_requested = false;
    request_booth_capture(app);
  }
}

void poll_compose_result_rx(App& app, Frame& frame) {
  poll_compose_job(app, frame);
  poll_edited_result_preview(app, frame);  // a saved decoration's picture
}

}  // namespace app
