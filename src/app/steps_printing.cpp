// Construction and per-frame steps of printing.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"

namespace app {

void construct_printing(App&) {}
void poll_printers_rx(App&, Frame&) {}
void poll_print_submit_rx(App&, Frame&) {}
void poll_print_authorization_rx(App&, Frame&) {}
void frame_print_queue_resume(App&, Frame&) {}
void poll_spooler_list_rx(App&, Frame&) {}
void poll_spooler_command_rx(App&, Frame&) {}
void frame_windows_queue_refresh(App&, Frame&) {}

}  // namespace app
