// Construction and per-frame steps of the guest booth and its capture results (order and meaning:
// app/steps.h). The capture result itself is taken in by the camera area's poll through
// app::apply_capture_result (app/jobs_booth.h).
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/steps.h"

namespace app {

void construct_booth_screens(App&) {}

void poll_capture_rx(App& app, Frame& frame) {
  poll_capture_job(app, frame);
  BoothArea& b = app.booth;
  const bool live = app.shell.page_id == "booth" && b.session && b.session->phase == guest::BoothPhase::Capture &&
                    b.session->mode != guest::BoothMode::Tethered && !app.shell.preview_mode;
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

void poll_compose_result_rx(App& app, Frame& frame) { poll_compose_job(app, frame); }
void poll_animated_rx(App&, Frame&) {}
void poll_recording_rx(App&, Frame&) {}

}  // namespace app
