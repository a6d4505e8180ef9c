// Construction and per-frame steps of the operator settings pages (kiosk, timing, sound).
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"
#include "core/kiosk.h"

namespace app {

void construct_settings_pages(App& app) { app.workspace.kiosk.settings = kiosk::load_machine_kiosk_settings(); }
void frame_kiosk_close_guard(App&, Frame&) {}

}  // namespace app
