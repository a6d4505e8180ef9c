#pragma once
// The Event, billing and public gallery jobs (starters on the GUI thread and their worker bodies),
// what their messages change in App, the local Wi-Fi share start, and the activation of an Event on
// this desktop.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/events_area.h"
#include "app/frame.h"
#include "cloud/session.h"
#include "views/bill_page.h"
#include "views/events_page.h"

namespace app {

inline constexpr std::string_view kRefreshingEventsStatus = "Refreshing Events\u2026";
inline constexpr std::string_view kSavingEventStatus = "Saving Event\u2026";
inline constexpr std::string_view kPreparingGalleryStatus = "Preparing Public Gallery\u2026";

// ---- starters (GUI thread) ----
// Takes the client out of App until the message hands it back; dropped without client or account.
void start_events_sync(App& app, EventsRequest request);
// Silent refusals: preview mode, one running, offline, no account or client; "Account session unavailable".
void start_billing_request(App& app, BillingRequest request);
// Silent refusals as the billing request; `show_qr` false opens the link in the browser.
void start_public_gallery(App& app, std::string event_id, bool show_qr);
// Starts the local Wi-Fi share of the selected Event (no worker).
void start_local_share(App& app);
// Stops a running local share, drops its QR texture, "Local Wi-Fi share stopped".
void stop_local_share(App& app);

// ---- worker bodies ----
EventsMessage events_worker(api::ApiClient client, const std::string& account_id, EventsRequest request,
                            std::uint64_t epoch);
BillingMessage billing_worker(const session::AccountSession& session, std::string account_id, BillingRequest request,
                              std::uint64_t epoch);
PublicGalleryMessage public_gallery_worker(const session::AccountSession& session, const std::string& account_id,
                                           const std::string& event_id, bool show_qr);

// The print queue's part of the Event clean-up: drops the account's queued jobs whose result lies in
// the Event's folder, never one that is being submitted. Registered once by the first Events job.
void register_print_queue_cleaner();

// ---- applying messages (GUI thread) ----
void apply_events_sync(App& app, EventsMessage message);
void apply_events_closed(App& app);
void apply_billing(App& app, BillingMessage message);
void apply_public_gallery(App& app, PublicGalleryMessage message);

// ---- the active Event ----
// The first Event whose "id" is a text equal to `id`, or null.
const nlohmann::json* find_event_by_id(const std::vector<nlohmann::json>& events, std::string_view id);
// "name" when it is a text (even empty), else "Unnamed Event".
std::string event_display_name(const nlohmann::json& event);
// The active Event's local Result history (list, selection, preview, status, page) emptied, so that
// the History page reads it again.
void reset_local_history(App& app);
// Makes the Event active on this desktop (in memory only in preview mode); the error text on failure.
std::optional<std::string> set_active_event(App& app, const std::string& event_id);

// ---- the Events page ----
// One frame of the "events" page: working copy refresh, the page, the selection change, the action,
// the share status line and the two share cards.
void run_events_page(App& app, Frame& frame);
// The "packages" and "billing" branches: the page body, then its action as a billing request.
void run_packages_page(App& app);
void run_billing_page(App& app);
// The two pages' flags: a billing request runs; the back end is reachable outside preview mode.
bool billing_busy(const App& app);
bool billing_online(const App& app);
// The page outcomes as billing requests (none for an outcome the page does not carry out).
std::optional<BillingRequest> packages_request(const settings_ui::BillingPageAction& action);
std::optional<BillingRequest> billing_page_request(const settings_ui::BillingPageAction& action,
                                                   const std::optional<billing::BillingPage>& loaded);

// The page's view of App for one frame, and what it edits in place.
views::events::EventsPageView events_page_view(App& app);
views::events::EventsPageForm events_page_form(App& app);
// Where the Template cards' preview loader finds the packages: the Template store (not in preview
// mode), the account, and the session while online.
struct TemplatePreviewSource {
  std::optional<std::filesystem::path> root;
  std::optional<std::string> account_id;
  std::optional<session::AccountSession> session;
};
TemplatePreviewSource template_preview_source(const App& app);
// Rebuilds the working copy when it is missing or belongs to another Event.
void refresh_event_working_copy(App& app);
// The selection moved from `previous`: keeps or drops the old working copy, restores the new one.
void handle_event_selection_change(App& app, const std::string& previous);
// Carries out one action of the page (the activation is done by the caller before).
void apply_events_action(App& app, views::events::EventsAction action);
// The share status line and the "Public Gallery QR" and "Local Wi-Fi share" cards of the selected
// Event, drawn under the page.
void draw_event_share_cards(App& app);
// The bodies of the "Public Gallery QR" and "Local Wi-Fi share" cards under the page.
void draw_open_gallery_section(const PublicGalleryQr& qr, std::string& share_status);
void draw_wifi_share_hint(const std::string& link, const std::optional<platform::Texture>& qr);
// Busy: preview mode, an Events job running, or a Cloud Templates operation running.
bool events_page_busy(const App& app);
// Danger tone for share texts naming a failure.
bool share_status_is_danger(std::string_view text);

// Keeps only the unsaved edits of Events still listed.
void retain_known_event_states(EventsArea& area, const std::vector<nlohmann::json>& events);

}  // namespace app
