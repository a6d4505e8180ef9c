// Construction and per-frame steps of the account, Events and billing.
// Empty until that area is built; its issue fills them in (order and meaning: app/steps.h).
// The account restore, sign-in, desktop sync and heartbeat steps are in app/jobs_account.cpp and
// app/apply_account.cpp; the Events, billing and public gallery steps in app/apply_events.cpp.
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/effects_pages.h"
#include "app/jobs_account.h"
#include "app/modes/registry.h"
#include "app/steps.h"
#include "cloud/event_settings.h"

namespace app {

// Sample account and Events for preview mode (no client: every back-end starter refuses).
void preview_sample_account(App& app) {
  auto& a = app.account;
  a.account_name = "Preview account";
  a.account_id = "preview-account";
  a.backend_online = true;
  a.events = {
      nlohmann::json{
          {"id", "preview-event-1"},
          {"name", "Wedding Booth"},
          {"boothSettings", {{"enabledModes", {"photo", "animated"}}, {"photoTemplateIds", {"preview-photo-1"}}}}},
      nlohmann::json{
          {"id", "preview-event-2"}, {"name", "Brand Launch"}, {"boothSettings", {{"enabledModes", {"photo", "ai"}}}}},
  };
  a.active_event_id = "preview-event-1";
  a.selected_event_id = "preview-event-1";
  a.active_event_name = "Wedding Booth";
  app.events.edited_event_name = "Wedding Booth";
}
// Preview mode's "photoTemplates" and the modes' "<kind>Templates": the Template picker opened over
// the first sample Event's booth settings; nothing when there is no Event or its settings do not read.
void preview_open_template_tab(App& app, std::string_view kind) {
  if (app.account.events.empty()) return;
  auto settings = event_settings::parse_event_settings(app.account.events.front());
  if (!settings) return;
  app.events.template_picker = TemplatePicker{std::move(*settings), std::string(kind)};
}
// The signed-in account changed since the last frame: the previous account's billing records, quota
// and top-bar line go (the other per-account settings are loaded by their own areas).
void frame_account_switch(App& app, Frame&) {
  reload_account_effects(app);
  const std::string now = app.account.account_id.value_or("");
  if (now == app.frame.settings_account) return;
  app.frame.settings_account = now;
  auto& e = app.events;
  e.packages.reset();
  e.billing_page.reset();
  e.packages_requested_at.reset();
  e.billing_requested_at.reset();
  e.billing_status.clear();
  e.focus_refresh_due = false;
  app.account.quota.reset();
  app.account.operator_status.clear();
  app.account.desktop_sync_at.reset();
  app.processing.page = {};    // the Processing page starts afresh: its lists load again when it is shown
  modes_account_changed(app);  // each mode's settings of the new account, the previous account's state dropped
}

// The operator comes back to the window after a checkout page was opened: the balance is fetched
// again, and the billing pages reload when next shown.
void frame_focus_refresh(App& app, Frame& frame) {
  auto& e = app.events;
  if (frame.input.focused && !app.frame.window_focused && e.focus_refresh_due) {
    e.focus_refresh_due = false;
    e.packages_requested_at.reset();
    e.billing_requested_at.reset();
    app.account.desktop_sync_at.reset();
    start_desktop_sync(app);
  }
}

}  // namespace app
