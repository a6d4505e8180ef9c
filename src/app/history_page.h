#pragma once
// The History page ("history"): the Results of the active Event in two tabs, "Local Results" (saved
// on this machine) and "Cloud History" (the account's processing history on the back end), with
// their gates and the Local tab's toolbar.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/session.h"
#include "ui/cards.h"

namespace app {

struct App;

void draw_history_page(App& app);
// The tab row bound to the history tab flag (false Local Results, true Cloud History).
void draw_history_tabs(bool& cloud_tab);
// The Local tab's toolbar: the Event pill, "Refresh local Results", "Open Results folder".
void draw_local_history_toolbar(const nlohmann::json& event, const std::string& active_event_id, App& app);
// The tone of the History status line: Danger for "Could not …" and any text naming something
// unavailable, Accent otherwise.
ui::Tone history_status_tone(std::string_view text);
// The session record the cloud views get: none without client, account id or name, or when the
// client holds no credentials.
std::optional<session::AccountSession> history_session(const App& app);

}  // namespace app

namespace views::history {
// The Local tab's list of the active Event's saved Results; `load` asks for page 1 (loaded once per
// request: an empty listing is not read again until the next refresh or Event switch).
void history_container(app::App& app, bool load);
}  // namespace views::history
