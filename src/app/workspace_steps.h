#pragma once
// The workspace's pieces of the account's state, for the per-frame update and the tests.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "app/frame.h"
#include "views/workspace.h"

namespace app {

// The top bar's account summary from the back end's quota reply (subscription, storage, aiCredits),
// or nothing when the reply lacks one of them.
std::optional<AccountSummary> account_summary_from_quota(const nlohmann::json& quota);

// Sign-out's account part: deletes the saved session ("Could not clear saved session: {error}" on
// failure, the main status emptied otherwise) and forgets the account in memory in either case:
// session, id, Events, active Event, summary, content version, top bar status, sync time, online flag.
// The e-mail field keeps its text.
void sign_out_account_state(App& app);

// Takes a finished operator PIN check into the kiosk state (leaving the kiosk window when it
// unlocked); asks for repaints while one runs. Runs before the signed-in workspace's panels.
void poll_workspace_unlock(WorkspaceArea& area, WorkspaceRequests& out);

// The reset of all machine settings: removes the documents for that account and active Event in
// order, then puts the workspace's defaults back and asks the other areas for theirs. Returns the top
// bar's text: "Machine settings reset to defaults", or the failure's (and nothing in memory changes).
std::string reset_machine_settings(WorkspaceArea& area, const std::optional<std::string>& account_id,
                                   std::string_view active_event_id, WorkspaceRequests& out);

// The workspace's own requests, carried out after its panels and before the other areas': the
// PIN check ("Unlock Settings") starts; a confirmed reset runs `reset_machine_settings` and its text
// becomes the top bar's.
void apply_workspace_own_requests(WorkspaceArea& area, const std::optional<std::string>& account_id,
                                  std::string_view active_event_id, WorkspaceRequests& out);

// Opens the guest booth from the application side (the prepared launch): the workspace's entry to the
// booth (views::enter_booth) carried out at once, its page switch taken and its window commands sent.
void enter_booth(App& app, Frame& frame);

}  // namespace app
