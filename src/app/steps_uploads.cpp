// Construction and per-frame steps of result uploads and the local share (order: app/steps.h).
#include "app/jobs_account.h"
#include "app/jobs_uploads.h"
#include "app/modes/registry.h"
#include "app/steps.h"

namespace app {

void frame_local_share_guard(App& app, Frame&) { local_share_guard(app.uploads, upload_account_view(app)); }

// The external-upload rule: each mode's finished Results and recordings queued for upload.
void frame_queue_mode_results(App& app, Frame& frame) { run_mode_steps(app, frame, FramePlace::QueueResults); }

void poll_upload_run_rx(App& app, Frame&) {
  poll_slot(
      app.uploads.upload_run_rx,
      [&](WorkerResult<std::monostate> result) { apply_upload_run(app.uploads, app.frame, result); },
      [&] { apply_upload_run_closed(app.uploads, app.frame, app.account.heartbeat_at); });
}

void frame_upload_restart_or_heartbeat(App& app, Frame& frame) {
  if (app.uploads.upload_run_rx) return;
  UploadAccountView view = upload_account_view(app);
  if (view.export_busy) return;
  if (view.backend_online) {
    upload_restart(app.uploads, app.frame, app.account.heartbeat_at, frame, view);
    return;
  }
  // Offline: the connectivity check, at most every 30 seconds.
  auto& at = app.account.heartbeat_at;
  if (app.account.heartbeat_rx || (at && frame.now - *at < std::chrono::seconds(30))) return;
  at = frame.now;
  frame.request_repaint_after(std::chrono::seconds(30));
  start_heartbeat(app);
}

}  // namespace app
