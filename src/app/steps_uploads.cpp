// Construction and per-frame steps of result uploads and the local share.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void frame_local_share_guard(App&, Frame&) {}
void frame_queue_mode_results(App&, Frame&) {}
void poll_upload_run_rx(App&, Frame&) {}
void frame_upload_restart_or_heartbeat(App&, Frame&) {}
void poll_clip_upload_rx(App&, Frame&) {}

}  // namespace app
