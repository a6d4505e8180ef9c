#pragma once
// The History page over App ("history"; the page itself is views::history's): the view record from
// the events and account areas, the Local tab's page loads, selection and Result actions, and the
// Cloud tab's request key, fetch worker and its answer.
#include <cstdint>
#include <optional>
#include <string_view>

#include "cloud/session.h"
#include "views/history_page.h"

namespace app {

struct App;

void draw_history_page(App& app);
// The History message while the Local tab's first page is being read.
inline constexpr std::string_view kLoadingLocalHistory = "Loading local Results\u2026";
// Starts reading page `page` of the active Event's saved Results for the Local tab (clamped by the
// results store) on a worker; `poll_local_history` takes it: the History message then reports the
// total or the failure, and the selection and preview are cleared.
void load_local_history_page(App& app, std::uint64_t page);
// Takes the page read, if it is in (a page read for an Event no longer active is dropped).
void poll_local_history(App& app);
// The Local tab's own request: page 1 when both the History message and the list are empty.
void load_local_history(App& app);
// Carries out what the operator asked for on the page.
void apply_history_action(App& app, const views::history::HistoryAction& action);
// The Cloud tab's per-frame step: a changed key empties the view, an answer is taken, and page 1
// is fetched when idle with nothing shown.
void drive_cloud_history(App& app, const session::AccountSession& session);
// Starts the fetch worker for page `page` (dropping any awaited request).
void start_cloud_history_fetch(App& app, const session::AccountSession& session, std::uint64_t page);
using views::history::history_status_tone;
// The session record the cloud views get: none without client, account id or name, or when the
// client holds no credentials.
std::optional<session::AccountSession> history_session(const App& app);

}  // namespace app
