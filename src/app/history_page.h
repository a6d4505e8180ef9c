#pragma once
// The History page over App ("history"; the page itself is views::history's): the view record from
// the events and account areas, the Local tab's first load, and the operator's actions carried out.
#include <optional>

#include "cloud/session.h"
#include "views/history_page.h"

namespace app {

struct App;

void draw_history_page(App& app);
// Loads page 1 of the active Event's saved Results for the Local tab when the list is empty and has
// no status, once per request: an empty listing is not read again until the next refresh or Event
// switch.
void load_local_history(App& app);
// Carries out what the operator asked for on the page.
void apply_history_action(App& app, const views::history::HistoryAction& action);
using views::history::history_status_tone;
// The session record the cloud views get: none without client, account id or name, or when the
// client holds no credentials.
std::optional<session::AccountSession> history_session(const App& app);

}  // namespace app
