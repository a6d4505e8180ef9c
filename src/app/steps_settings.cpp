// Construction and per-frame steps of the operator settings pages (kiosk, timing, sound).
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
#include "app/steps.h"
#include "core/kiosk.h"

namespace app {

void construct_settings_pages(App& app) { kiosk::apply_machine_kiosk_settings(app.workspace.kiosk); }
void frame_kiosk_close_guard(App&, Frame&) {}

}  // namespace app
