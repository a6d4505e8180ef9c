#pragma once
// The workspace's pieces of the account's state, for the per-frame update and the tests.
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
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

}  // namespace app
