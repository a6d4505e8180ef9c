// Construction and per-frame steps of the tethered studio.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/jobs_capture.h"
#include "app/steps.h"

namespace app {

void construct_studio(App&) {}
void poll_studio_export_rx(App&, Frame&) {}
void poll_studio_originals_rx(App& app, Frame& frame) { poll_studio_capture(app, frame); }

}  // namespace app
