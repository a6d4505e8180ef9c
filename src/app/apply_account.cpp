// What the account jobs' messages change in App, and their polls in the per-frame update.
#include <nlohmann/json.hpp>
#include <utility>

#include "app/jobs_account.h"
#include "app/steps.h"

namespace app {

void note_backend_failure(AccountArea& account, const api::ApiError& error) {
  if (error.is<api::ApiError::Transport>())
    account.backend_online = false;
  else if (error.is<api::ApiError::Http>() || error.is<api::ApiError::UpdateRequired>() ||
           error.is<api::ApiError::InvalidResponse>())
    account.backend_online = true;
}

void apply_sign_in(App& app, SignInMessage message) {
  auto& a = app.account;
  // A message from before another account signed in (or out) changes nothing.
  if (message.epoch != a.account_epoch) return;
  if (!message.outcome) {
    const api::ApiError& error = message.outcome.error();
    note_backend_failure(a, error);
    if (auto up = error.get<api::ApiError::UpdateRequired>()) {
      app.frame.update_required = std::make_pair(up->current, up->latest);
      set_status(app, "");
    } else {
      set_status(app, api::api_error_display(error));
    }
    return;
  }
  if (!*message.outcome) {  // the restore found no saved session
    set_status(app, "");
    return;
  }
  auth::SignedInAccount signed_in = std::move(**message.outcome);
  // 1: the account
  a.client = std::move(signed_in.client);
  a.account_name = signed_in.account_name;
  a.account_id = signed_in.account_id;
  a.content_version = signed_in.content_version;
  ++a.account_epoch;
  // 2: the previous account's state
  a.quota.reset();
  a.operator_status.clear();
  a.desktop_sync_at.reset();
  a.desktop_sync_rx.reset();
  a.heartbeat_rx.reset();
  a.heartbeat_at.reset();
  // 5: Events and the active Event
  a.active_event_id = signed_in.active_event_id;
  a.events = std::move(signed_in.events);
  for (const auto& e : a.events) {
    if (!e.is_object()) continue;
    auto id = e.find("id");
    if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>() != a.active_event_id) continue;
    a.selected_event_id = a.active_event_id;
    auto name = e.find("name");
    a.active_event_name = (name != e.end() && name->is_string()) ? name->get<std::string>() : "Unnamed Event";
    // The Events page edits the selection: it starts from the stored name, not from an empty field
    // that would show as an unsaved change (and would be saved as an empty name).
    app.events.edited_event_name = a.active_event_name;
    app.events.edited_event_settings.reset();
    break;
  }
  // 6: online state, status, desktop sync
  a.backend_online = signed_in.online;
  set_status(app, signed_in.warning);
  if (a.backend_online && !app.shell.preview_mode) start_desktop_sync(app);
}

void apply_desktop_sync(App& app, DesktopSyncMessage message) {
  auto& a = app.account;
  if (!a.account_id || message.account_id != *a.account_id) return;  // another account's reply
  if (!message.quota) {
    a.operator_status = "Status: " + message.quota.error();
    return;
  }
  a.quota = std::move(*message.quota);
  if (message.content_version && !message.content_version->empty()) a.content_version = *message.content_version;
  a.operator_status.clear();
}

void apply_heartbeat(App& app, bool reached) {
  if (!reached) return;
  app.account.backend_online = true;
  app.account.heartbeat_at.reset();
}

void poll_sign_in_rx(App& app, Frame&) {
  poll_slot(app.account.sign_in_rx, [&](SignInMessage m) { apply_sign_in(app, std::move(m)); });
}

void poll_desktop_sync_rx(App& app, Frame&) {
  poll_slot(app.account.desktop_sync_rx, [&](DesktopSyncMessage m) { apply_desktop_sync(app, std::move(m)); });
}

void poll_heartbeat_rx(App& app, Frame&) {
  poll_slot(app.account.heartbeat_rx, [&](bool reached) { apply_heartbeat(app, reached); });
}

}  // namespace app
