// Construction and per-frame steps of the guest booth and its capture results.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void construct_booth_screens(App&) {}
void poll_capture_rx(App&, Frame&) {}
void poll_compose_result_rx(App&, Frame&) {}
void poll_animated_rx(App&, Frame&) {}
void poll_recording_rx(App&, Frame&) {}

}  // namespace app
