// Construction and per-frame steps of the account, Events and billing.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
// The account restore, sign-in, desktop sync and heartbeat steps are in app/jobs_account.cpp and
// app/apply_account.cpp; the Events, billing and public gallery steps in app/apply_events.cpp.
#include <nlohmann/json.hpp>

#include "app/steps.h"

namespace app {

// Sample account and Events for preview mode (no client: every back-end starter refuses).
void preview_sample_account(App& app) {
  auto& a = app.account;
  a.account_name = "Preview Studio";
  a.account_id = "preview";
  a.backend_online = true;
  a.events = {
      nlohmann::json{{"id", "preview-wedding"},
                     {"name", "Garden Wedding"},
                     {"boothSettings",
                      {{"enabledModes", {"photo", "animated"}},
                       {"photoTemplateIds", {"sample-strip", "sample-postcard"}},
                       {"photoTemplatePrompt", "start"},
                       {"animatedOutputFormat", "gif"},
                       {"resultPrintEnabled", true},
                       {"autoPrint", true}}}},
      nlohmann::json{{"id", "preview-launch"}, {"name", "Product Launch"}},
      nlohmann::json{{"id", "preview-gala"}, {"name", "Charity Gala"},
                     {"boothSettings", {{"enabledModes", {"ai"}}}}},
  };
  a.active_event_id = "preview-wedding";
  a.selected_event_id = "preview-wedding";
  a.active_event_name = "Garden Wedding";
  app.events.edited_event_name = "Garden Wedding";
}
void preview_open_template_tab(App&, std::string_view) {}
void frame_account_switch(App&, Frame&) {}
void frame_focus_refresh(App&, Frame&) {}

}  // namespace app
