// Construction and per-frame steps of the account, Events and billing.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
// The account restore, sign-in, desktop sync and heartbeat steps are in app/jobs_account.cpp and
// app/apply_account.cpp; the Events, billing and public gallery steps in app/apply_events.cpp.
#include "app/steps.h"

namespace app {

void preview_sample_account(App&) {}
void preview_open_template_tab(App&, std::string_view) {}
void frame_account_switch(App&, Frame&) {}
void frame_focus_refresh(App&, Frame&) {}

}  // namespace app
