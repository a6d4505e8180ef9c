// What the Event, billing and public gallery messages change in App, the activation of an Event, and
// the Events area's per-frame steps.
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "app/history_page.h"
#include "app/jobs_account.h"
#include "app/jobs_events.h"
#include "app/jobs_templates.h"
#include "app/jobs_uploads.h"
#include "app/steps.h"
#include "base/textutil.h"
#include "cloud/auth.h"
#include "cloud/event_settings.h"
#include "cloud/events.h"
#include "core/core.h"
#include "core/event_settings_record.h"
#include "store/crash_log.h"
#include "templates/template_sync.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/textures.h"

namespace app {

namespace {

// Links from the back end are handed to the desktop only when they are web links.
bool is_web_link(std::string_view link) {
  std::string lower = textutil::to_lower(link.substr(0, std::min<std::size_t>(link.size(), 8)));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

// Every link this file opens goes through here. A refused link comes back as an ordinary failure,
// so callers show its text just as they show a failure of the shell.
core::Status open_web_link(const std::string& link) {
  if (!is_web_link(link)) return core::fail_other("Only http and https links can be opened");
  return core::open_with_shell(link);
}

// Event entries are raw JSON, so a name that is absent, null or a number gives nothing instead of
// throwing. Callers then choose between the "Unnamed Event" fallback and leaving a field alone.
std::optional<std::string> event_name_text(const nlohmann::json& event) {
  auto it = event.find("name");
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The booth settings of the listed Event differ from `copy` (or do not parse).
bool settings_differ(const nlohmann::json& event, const event_settings::EventSettings& copy) {
  // Settings that do not parse count as different, which keeps the operator's working copy when
  // there is nothing valid to compare it with.
  auto parsed = event_settings::parse_event_settings(event);
  return !parsed || !event_settings::same_settings(*parsed, copy);
}

}  // namespace

// Puts the history back to its state before any load. It runs when the active Event changes or is
// gone, because the rows, preview and selection belong to the former Event.
void reset_local_history(App& app) {
  auto& e = app.events;
  e.history_status.clear();
  e.history_results.clear();
  e.history_total = 0;
  e.history_loaded_generation.reset();
  e.history_preview.reset();
  e.history_position = 0;
  e.history_selected_id.clear();
  // Pages count from 1 while the position counts from 0, so an empty history is page 1 of 1 at
  // position 0.
  e.history_page = e.history_page_count = 1;
  e.cloud_history = {};
  // The generation moves on and the loaded generation is emptied above, so nothing loaded earlier
  // counts as current.
  ++e.history_generation;
}

// Linear search that skips entries that are not objects or have no text id; the first match wins.
// The pointer refers into the given vector, so it must not be used after that list is replaced or
// resized.
const nlohmann::json* find_event_by_id(const std::vector<nlohmann::json>& events, std::string_view id) {
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return &e;
  }
  return nullptr;
}

std::string event_display_name(const nlohmann::json& event) { return event_name_text(event).value_or("Unnamed Event"); }

void retain_known_event_states(EventsArea& area, const std::vector<nlohmann::json>& events) {
  // Parked edits of an Event that is not in the given list are dropped. The list must therefore be
  // the new one: called before the sync replaces it, this would keep edits of an Event that was
  // just removed.
  std::erase_if(area.unsaved_event_edits, [&](const auto& entry) { return !find_event_by_id(events, entry.first); });
}

// Makes an Event both active and selected; returns nothing on success, otherwise the text to show.
// The early returns come before the first assignment, so a refused activation leaves the ids,
// session and history as they were.
std::optional<std::string> set_active_event(App& app, const std::string& event_id) {
  auto& a = app.account;
  const nlohmann::json* event = find_event_by_id(a.events, event_id);
  if (!event) return std::string("Event is not available on this Desktop");
  // Activating the Event that is already active skips this block, so a running guest session and
  // the history survive. The selection below may still move, for example when Event A is active
  // while B is selected.
  if (event_id != a.active_event_id) {
    // Preview mode changes only the state in memory: it needs no account, and the choice is not
    // stored.
    if (!app.shell.preview_mode) {
      if (!a.account_id) return std::string("Account missing");
      if (auto done = auth::select_active_event(*a.account_id, event_id, a.events); !done)
        return api::api_error_display(done.error());
    }
    a.active_event_id = event_id;
    reset_local_history(app);
    // The guest booth starts again for the new Event.
    app.booth.session.reset();
    set_status(app, app.shell.preview_mode ? "Preview only \u2014 active Event not saved" : "Active Event updated");
  }
  // This replaces the name field, including text typed but not saved. The Events page therefore
  // copies the field to previous_edited_name before it runs an activation.
  if (event_id != a.selected_event_id) {
    a.selected_event_id = event_id;
    a.active_event_name = event_display_name(*event);
    app.events.edited_event_name = a.active_event_name;
  }
  return std::nullopt;
}

// Takes over the reply of an Events job. The numbered steps depend on their order: the list is
// cached before it is moved into the account, and the working copy, parked edits and ids are then
// checked against the new list.
void apply_events_sync(App& app, EventsMessage message) {
  auto& a = app.account;
  auto& e = app.events;
  // The client goes back only to the account it was taken from.
  if (!a.account_name || message.epoch != a.account_epoch) return;
  // The client is taken back before the outcome is examined, so a failed request does not cost the
  // account its client.
  a.client = std::move(message.client);
  if (!message.outcome) {
    const api::ApiError& error = message.outcome.error();
    note_backend_failure(a, error);
    // A required update is handed to the frame as the pair of current and latest version, in place
    // of a status text.
    if (auto up = error.get<api::ApiError::UpdateRequired>()) {
      app.frame.update_required = std::make_pair(up->current, up->latest);
    } else {
      set_status(app, api::api_error_display(error));
    }
    return;
  }
  EventsOutcome& out = *message.outcome;
  // 1
  a.backend_online = !out.sync_pending;
  // 2
  if (out.cleanup && !out.cleanup->failures.empty()) {
    // Cleanup failures are joined into one log entry, such as "a; b", while the operator sees only
    // the summary in the status line.
    std::string joined;
    for (const auto& line : out.cleanup->failures) {
      if (!joined.empty()) joined += "; ";
      joined += line;
    }
    crash_log::write_entry("event-cleanup", joined);
  }
  // 3
  if (a.account_id) {
    // Must come before the list is moved out of the message below; afterwards out.events no longer
    // holds the Events. A failed write is reported, but the new list is still used in memory.
    if (auto stored = auth::store_cached_events(*a.account_id, out.events); !stored) {
      set_status(app, "Event updated; local cache failed: " + api::api_error_display(stored.error()));
    } else if (out.cleanup) {
      std::string summary = event_cleanup::event_cleanup_summary(*out.cleanup);
      set_status(app, out.sync_pending ? "Event removed locally (Backend sync pending); " + summary
                                       : "Event removed; " + summary);
    } else {
      set_status(app, out.sync_pending ? "Event removed locally; Backend sync is pending" : "Event list updated");
    }
  }
  // 4, 5: after a save the working copy survives only when it still differs from what the back end
  // now holds (compared with the new list, so that a saved name and settings are taken over).
  a.events = std::move(out.events);
  // Stays false unless this sync was a save, so a plain refresh discards the working copy and
  // takes the listed values.
  bool keep = false;
  if (out.saved) {
    if (const nlohmann::json* now = find_event_by_id(a.events, a.selected_event_id)) {
      // The name field is compared with the stored name. If the operator typed "Gala 2" while
      // "Gala" was being saved, they differ and the field keeps "Gala 2". A listed Event without a
      // text name also counts as different.
      auto name = event_name_text(*now);
      bool name_differs = !name || *name != e.edited_event_name;
      // A working copy with another Event's id says nothing about the selected one, so it is left
      // out of the comparison.
      bool copy_differs = e.edited_event_settings && e.edited_event_settings->id == a.selected_event_id &&
                          settings_differ(*now, *e.edited_event_settings);
      keep = name_differs || copy_differs;
    }
  }
  // 6
  if (!keep) {
    // Emptying the copy is enough: refresh_event_working_copy parses it again from the new list on
    // the next frame of the page.
    e.edited_event_settings.reset();
    if (const nlohmann::json* now = find_event_by_id(a.events, a.selected_event_id)) {
      // An Event without a text name leaves the active name as it was, while the edit field falls
      // back to "Unnamed Event".
      if (auto name = event_name_text(*now)) a.active_event_name = *name;
      e.edited_event_name = event_display_name(*now);
    }
  }
  // 7
  retain_known_event_states(e, a.events);
  // 8
  if (!find_event_by_id(a.events, a.selected_event_id)) {
    // The selected Event is no longer listed, so whatever refers to it goes together: the names,
    // the working copy, a pending removal confirmation and the template picker.
    a.selected_event_id.clear();
    a.active_event_name.clear();
    e.edited_event_name.clear();
    e.edited_event_settings.reset();
    e.remove_confirm_event_id.clear();
    e.template_picker.reset();
  }
  // 9
  if (!find_event_by_id(a.events, a.active_event_id)) {
    // The guest session ends only when there was an active Event to lose. With no active Event the
    // history is still reset, so each such sync moves its generation on.
    if (!a.active_event_id.empty()) app.booth.session.reset();
    a.active_event_id.clear();
    reset_local_history(app);
  }
}

void apply_events_closed(App& app) {
  // The worker always sends the client back; a channel closed without a message means it was lost.
  set_status(app, "Events job ended unexpectedly; sign in again");
}

void apply_billing(App& app, BillingMessage message) {
  auto& a = app.account;
  auto& e = app.events;
  // A reply is dropped when the operator signed out, changed account or signed in again since the
  // request. The epoch catches the last case, where the account id is the same.
  if (!a.account_id || message.account_id != *a.account_id || message.epoch != a.account_epoch) return;
  if (!message.reply) {
    e.billing_status = "Commerce request failed: " + message.reply.error();
    return;
  }
  // The type of the reply decides what changes: a catalog and a billing page replace the stored
  // one, and the remaining kind carries a link to open.
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, billing::PackageCatalog>) {
          e.packages = std::move(r);
          // The time is taken when the reply arrives, so the minute before the next refresh counts
          // from here.
          e.packages_requested_at = Clock::now();
          e.billing_status.clear();
        } else if constexpr (std::is_same_v<R, billing::BillingPage>) {
          e.billing_page = std::move(r);
          e.billing_requested_at = Clock::now();
          e.billing_status.clear();
        } else {
          if (auto opened = open_web_link(r.url); opened) {
            // Payment happens in the browser, outside the app, so a refresh is marked as due once
            // the page has opened.
            e.focus_refresh_due = true;
            e.billing_status = "Opened secure payment page in browser";
          } else {
            e.billing_status = "Could not open payment page: " + opened.error().text;
          }
        }
      },
      *message.reply);
}

void apply_public_gallery(App& app, PublicGalleryMessage message) {
  auto& e = app.events;
  if (!message.link) {
    // The "Public Gallery:" prefix matters: share_status_is_danger looks for it to colour the line
    // as an error.
    app.uploads.local_share_status = "Public Gallery: " + message.link.error();
    return;
  }
  // The same job serves both buttons. With show_qr the link is kept for the card and no browser is
  // opened.
  if (message.show_qr) {
    app.uploads.local_share_status = "Public Gallery QR ready";
    if (message.qr)
      if (auto tex = texture_from_picture(*message.qr))
        e.public_gallery_qr = PublicGalleryQr{message.event_id, *message.link, std::move(*tex)};
    return;
  }
  if (auto opened = open_web_link(*message.link); opened) {
    app.uploads.local_share_status = "Opened Public Gallery";
  } else {
    app.uploads.local_share_status = "Could not open Public Gallery: " + opened.error().text;
  }
}

// ---- per-frame steps ----

void poll_events_rx(App& app, Frame&) {
  // The second callback handles a channel that closed without a message, which is an error here
  // because the job holds the account's client. The two polls below pass none, so they show
  // nothing in that case.
  poll_slot(
      app.events.events_rx, [&](EventsMessage m) { apply_events_sync(app, std::move(m)); },
      [&] { apply_events_closed(app); });
}

void poll_billing_rx(App& app, Frame&) {
  poll_slot(app.events.billing_rx, [&](BillingMessage m) { apply_billing(app, std::move(m)); });
}

void poll_public_gallery_rx(App& app, Frame&) {
  poll_slot(app.events.public_gallery_rx, [&](PublicGalleryMessage m) { apply_public_gallery(app, std::move(m)); });
}

void frame_public_gallery_guard(App& app, Frame&) {
  auto& e = app.events;
  // The stored QR belongs to one Event. Once a sync has dropped that Event from the list, its link
  // must not stay on show.
  if (e.public_gallery_qr && !find_event_by_id(app.account.events, e.public_gallery_qr->event_id))
    e.public_gallery_qr.reset();
}

void frame_billing_page_refreshes(App& app, Frame& frame) {
  auto& e = app.events;
  const auto minute = std::chrono::seconds(60);
  if (app.shell.page_id == "packages") {
    // Asks at once when no catalog has arrived yet, then once its age reaches a minute: 59 s after
    // the last reply nothing happens, at 60 s a request starts.
    if (!e.packages_requested_at || frame.now - *e.packages_requested_at >= minute)
      start_billing_request(app, BillingRequest{BillingRequest::Packages{}});
    // Without input the GUI may not draw another frame, and this check runs only in a frame. The
    // requested repaint keeps the refresh going while the page is left open.
    frame.request_repaint_after(minute);
  } else if (app.shell.page_id == "billing") {
    // The refresh asks for the page on show, so an operator reading page 3 stays there; before the
    // first reply it asks for page 1.
    if (!e.billing_requested_at || frame.now - *e.billing_requested_at >= minute)
      start_billing_request(app,
                            BillingRequest{BillingRequest::BillingHistory{e.billing_page ? e.billing_page->page : 1u}});
    frame.request_repaint_after(minute);
  }
}

}  // namespace app

// ---- the Events page ----
namespace app {

// Events jobs and template jobs block each other's controls through this one flag, and preview
// mode keeps it set throughout.
bool events_page_busy(const App& app) {
  return app.shell.preview_mode || app.events.events_rx.has_value() || template_job_running(app);
}

bool share_status_is_danger(std::string_view text) {
  // The tone is derived from the wording, so a changed message can change its colour. "Public
  // Gallery: timeout" is danger, while "Public Gallery QR ready" has no colon after "Gallery" and
  // stays in the accent tone.
  return text.find("Could not") != std::string_view::npos || text.find("Public Gallery:") != std::string_view::npos;
}

// Gathers what the page shows this frame. It is more than a read: it refreshes the merged template
// list in the area and polls the preview loader, so finished previews are available to this draw.
views::events::EventsPageView events_page_view(App& app) {
  auto& a = app.account;
  auto& e = app.events;
  e.page_templates = merge_template_dimensions(app);
  views::events::EventsPageView v{a.events,         a.active_event_id,     a.backend_online, events_page_busy(app),
                                  app.shell.status, e.unsaved_event_edits, e.page_templates};
  v.new_event_name = cloud::next_default_event_name(a.events);
  // The QR and the Wi-Fi share count only when they belong to the selected Event, so either can
  // exist while the page shows it as not running.
  v.public_gallery_ready = e.public_gallery_qr && e.public_gallery_qr->event_id == a.selected_event_id;
  v.wifi_sharing = app.uploads.local_share && app.uploads.local_share->event_id == a.selected_event_id;
  if (const nlohmann::json* event = find_event_by_id(a.events, a.selected_event_id))
    v.selected_settings = event_settings::parse_event_settings(*event);
  templates::poll_template_preview_loader(app.templates.previews);
  v.previews = &app.templates.previews;
  const TemplatePreviewSource source = template_preview_source(app);
  v.previews_loadable = source.account_id.has_value() || source.session.has_value();
  return v;
}

// Says where previews may come from. Preview mode leaves out the local root, and a session is made
// only with a client, an online back end and a known account; the parts that do not apply stay
// empty.
TemplatePreviewSource template_preview_source(const App& app) {
  const auto& a = app.account;
  TemplatePreviewSource source;
  if (!app.shell.preview_mode)
    if (auto root = template_sync::templates_root()) source.root = *root;
  source.account_id = a.account_id;
  if (a.client && a.backend_online && a.account_id && a.account_name)
    source.session = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  return source;
}

// The fields the page may edit, kept apart from the view, which is passed as const.
views::events::EventsPageForm events_page_form(App& app) {
  auto& e = app.events;
  return {app.account.selected_event_id, e.edited_event_name, e.edited_event_settings, e.remove_confirm_event_id,
          e.template_picker};
}

// Makes sure the working copy belongs to the selected Event. A copy with the right id is left
// untouched, since it may hold edits; any other is replaced by the listed settings, or by nothing
// when the Event is missing or does not parse.
void refresh_event_working_copy(App& app) {
  auto& e = app.events;
  const auto& selected = app.account.selected_event_id;
  if (e.edited_event_settings && e.edited_event_settings->id == selected) return;
  e.edited_event_settings.reset();
  if (const nlohmann::json* event = find_event_by_id(app.account.events, selected)) {
    e.edited_event_settings = event_settings::parse_event_settings(*event);
    // The id is what the check at the top compares on the next frame. If it did not match, the
    // copy would be parsed again every frame and edits would be lost.
    if (e.edited_event_settings) e.edited_event_settings->id = selected;
  }
}

namespace {

// Name equal (a text, byte for byte) and the Event's booth settings parse and equal `settings`.
bool edits_match_event(const nlohmann::json& event, const std::string& name,
                       const event_settings::EventSettings& settings) {
  // A listed Event that cannot be read never matches, so the edits are parked rather than
  // discarded.
  auto it = event.find("name");
  if (it == event.end() || !it->is_string() || it->get_ref<const std::string&>() != name) return false;
  auto parsed = event_settings::parse_event_settings(event);
  return parsed && event_settings::same_settings(*parsed, settings);
}

}  // namespace

// Parks the edits of the Event being left and brings back those parked for the new one. Example: A
// is renamed from "Gala" to "Gala 2" without saving and B is selected; "Gala 2" waits under A and
// returns to the field when A is selected again.
void handle_event_selection_change(App& app, const std::string& previous) {
  auto& a = app.account;
  auto& e = app.events;
  // The exchange leaves the field truly empty. A plain move would leave an optional that still
  // holds a moved-from value, and refresh_event_working_copy could take that for a valid copy.
  std::optional<event_settings::EventSettings> taken = std::exchange(e.edited_event_settings, std::nullopt);
  if (taken && taken->id == previous) {
    const nlohmann::json* event = find_event_by_id(a.events, previous);
    // The name field already shows the new Event's name when the activation set it; the edited name
    // of the previous Event is the one saved with its copy.
    if (!event || !edits_match_event(*event, e.previous_edited_name, *taken))
      e.unsaved_event_edits[previous] = EventEdit{e.previous_edited_name, std::move(*taken)};
    else
      e.unsaved_event_edits.erase(previous);
  }
  // Parked edits move back into the fields and their entry is erased, so an Event's edits live in
  // one place at a time. With none parked, the next frame loads the listed settings.
  if (auto it = e.unsaved_event_edits.find(a.selected_event_id); it != e.unsaved_event_edits.end()) {
    e.edited_event_name = std::move(it->second.name);
    e.edited_event_settings = std::move(it->second.settings);
    e.unsaved_event_edits.erase(it);
  }
  // A removal confirmation or an open picker was meant for the previous Event and must not apply
  // to the new one.
  e.remove_confirm_event_id.clear();
  e.template_picker.reset();
}

void apply_events_action(App& app, views::events::EventsAction action) {
  namespace ev = views::events;
  auto& a = app.account;
  // Each kind of action maps to one job or state change. A new kind without a branch here would
  // still compile and do nothing.
  std::visit(
      [&](auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, ev::CreateEvent>) {
          start_events_sync(app, EventsRequest{EventsRequest::Create{act.name}});
        } else if constexpr (std::is_same_v<A, ev::RenameEvent>) {
          start_events_sync(app, EventsRequest{EventsRequest::Rename{act.event_id, act.name}});
        } else if constexpr (std::is_same_v<A, ev::Refresh>) {
          start_events_sync(app, EventsRequest{EventsRequest::Refresh{}});
        } else if constexpr (std::is_same_v<A, ev::ActivateEvent>) {
          if (auto failed = set_active_event(app, act.event_id))
            set_status(app, "Could not activate Event: " + *failed);
        } else if constexpr (std::is_same_v<A, ev::LaunchBooth>) {
          // The action carries only an id, so the Event is looked up in the current list; if it is
          // gone, nothing starts. The two save actions below do the same.
          if (const nlohmann::json* event = find_event_by_id(a.events, act.event_id))
            start_cloud_templates(app, CloudPrepareEvent{*event});
        } else if constexpr (std::is_same_v<A, ev::SaveSettings>) {
          if (const nlohmann::json* event = find_event_by_id(a.events, act.event_id))
            start_events_sync(app, EventsRequest{EventsRequest::SaveSettings{*event, act.settings}});
        } else if constexpr (std::is_same_v<A, ev::SaveEvent>) {
          if (const nlohmann::json* event = find_event_by_id(a.events, act.settings.id))
            start_events_sync(app, EventsRequest{EventsRequest::RenameAndSaveSettings{act.name, *event, act.settings}});
        } else if constexpr (std::is_same_v<A, ev::LoadCloudTemplates>) {
          start_cloud_templates(app, CloudRefresh{});
        } else if constexpr (std::is_same_v<A, ev::RemoveEvent>) {
          start_events_sync(app, EventsRequest{EventsRequest::RemoveFromDesktop{act.event_id}});
        } else if constexpr (std::is_same_v<A, ev::OpenPublicGallery>) {
          start_public_gallery(app, a.selected_event_id, false);
        } else if constexpr (std::is_same_v<A, ev::ShowPublicGalleryQr>) {
          start_public_gallery(app, a.selected_event_id, true);
        } else if constexpr (std::is_same_v<A, ev::StartWifiShare>) {
          start_local_share(app);
        } else if constexpr (std::is_same_v<A, ev::StopWifiShare>) {
          stop_local_share(app);
        } else if constexpr (std::is_same_v<A, ev::LoadTemplatePreview>) {
          // Built again at the moment of loading, so it reflects the account and connection as
          // they are now.
          TemplatePreviewSource source = template_preview_source(app);
          templates::start_template_preview_loader(app.templates.previews, act.template_id, std::move(source.root),
                                                   std::move(source.account_id), std::move(source.session));
        }
      },
      action);
}

// One frame of the page: bring the working copy up to date, draw, run an activation, settle a
// changed selection, then run any other action.
void run_events_page(App& app, Frame& frame) {
  auto& a = app.account;
  auto& e = app.events;
  refresh_event_working_copy(app);
  // A copy, not a reference: the activation below overwrites the selected id, and the comparison
  // needs the old one.
  const std::string previous = a.selected_event_id;
  const views::events::EventsPageView view = events_page_view(app);
  views::events::EventsPageForm form = events_page_form(app);
  std::optional<views::events::EventsAction> action = views::events::draw_events_page(view, form);
  e.previous_edited_name = e.edited_event_name;  // the activation below may replace the field
  // Activation runs before the comparison because it can itself move the selection; the parking of
  // edits below must see that change in the same frame.
  if (action && std::holds_alternative<views::events::ActivateEvent>(*action)) {
    apply_events_action(app, *action);
    action.reset();
  }
  if (a.selected_event_id != previous) {
    handle_event_selection_change(app, previous);
    // The page was drawn for the previous Event, so a new frame is requested at once.
    frame.request_repaint_after(std::chrono::milliseconds(0));
    action.reset();  // the frame's other action is dropped
  } else if (action) {
    apply_events_action(app, std::move(*action));
  }
  // The share line and cards under the page, beside the pinned list column like the editor panel.
  const float indent = views::events::event_editor_indent();
  ImGui::Indent(indent);
  draw_event_share_cards(app);
  ImGui::Unindent(indent);
}

// The cards show only what belongs to the selected Event; the status line above them is shown
// whichever Event is selected.
void draw_event_share_cards(App& app) {
  auto& e = app.events;
  const auto& a = app.account;
  if (!app.uploads.local_share_status.empty())
    ui::notice_line(app.uploads.local_share_status,
                    share_status_is_danger(app.uploads.local_share_status) ? ui::Tone::Danger : ui::Tone::Accent);
  if (e.public_gallery_qr && e.public_gallery_qr->event_id == a.selected_event_id)
    ui::section_card("Public Gallery QR", "scan or open",
                     [&] { draw_open_gallery_section(*e.public_gallery_qr, app.uploads.local_share_status); });
  if (app.uploads.local_share && app.uploads.local_share->event_id == a.selected_event_id) {
    // Of several addresses the first is used for both the text and the QR. With none the link is
    // empty, no QR is built and the card shows only its caption.
    const std::string link = app.uploads.local_share->urls.empty() ? std::string() : app.uploads.local_share->urls[0];
    // Built once per running share; a failure leaves it absent and the next frame tries again.
    if (!e.local_share_qr && !link.empty()) {
      if (auto tex = qr_texture(link, 256)) e.local_share_qr = std::move(*tex);
    }
    ui::section_card("Local Wi-Fi share", "same Wi-Fi only", [&] { draw_wifi_share_hint(link, e.local_share_qr); });
  }
}

// The status is written through the reference after the notice line has been drawn, so the result
// of the button appears on the next frame.
void draw_open_gallery_section(const PublicGalleryQr& qr, std::string& share_status) {
  ui::label(qr.link);
  if (qr.texture) ImGui::Image(qr.texture.id(), ImVec2(180, 180));
  if (views::events::page_button("Open Gallery", true)) {
    if (auto opened = open_web_link(qr.link); opened)
      share_status = "Opened Public Gallery";
    else
      share_status = "Could not open Public Gallery: " + opened.error().text;
  }
}

// Link and picture are independent: while the QR is absent, guests can still type the address
// shown.
void draw_wifi_share_hint(const std::string& link, const std::optional<platform::Texture>& qr) {
  if (!link.empty()) ui::label(link);
  if (qr) ImGui::Image(qr->id(), ImVec2(180, 180));
  ui::caption("Guests on this Wi-Fi can open the Event gallery until you stop sharing.");
}

}  // namespace app
