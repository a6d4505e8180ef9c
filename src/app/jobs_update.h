#pragma once
// The update check job: started once by construction, applied by the per-frame update, and the
// exit hook that launches a verified installer when the window closes.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/channels.h"
#include "core/auto_update.h"

namespace app {

// The feed to use, or nothing when the check is disabled (DIVUVARUVE_DISABLE_AUTO_UPDATE is exactly
// "1"): DIVUVARUVE_UPDATE_URL when set (any value), else the built-in feed.
std::optional<std::string> update_feed_from_environment();

// Fills update_rx and starts app::update_check_worker on its own thread.
void start_update_check(App& app, std::string feed_url);

// Worker body: fetch the manifest, download and verify a newer installer, send one outcome. A booth
// that the package manager updates downloads nothing: a newer version is only Available. The first
// form asks the running program (auto_update::updates_from_package_manager).
void update_check_worker(const std::string& feed_url, Sender<auto_update::UpdateCheckOutcome> tx);
void update_check_worker(const std::string& feed_url, Sender<auto_update::UpdateCheckOutcome> tx,
                         bool from_package_manager);

// Applies one outcome (logs, update_status, pending_installer).
void apply_update_outcome(App& app, auto_update::UpdateCheckOutcome outcome);

// The exit hook: launches the pending installer, if any, and logs the result.
void on_exit(App& app);

}  // namespace app
