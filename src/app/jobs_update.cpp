/*
 * Runs the update check on a worker thread and turns its single outcome into status text,
 * crash-log entries and, after a download, a stored installer path. start_update_check leaves the
 * receiving end in app.update and gives the sending end to the worker; poll_update_rx later takes
 * the outcome from that slot and hands it to apply_update_outcome. The path stored there is the
 * link to on_exit, the one place here that launches an installer.
 */
#include "app/jobs_update.h"

#include <utility>

#include "app/steps.h"
#include "core/core.h"
#include "core/worker.h"
#include "platform/env.h"
#include "platform/instance_lock.h"
#include "platform/window.h"
#include "store/crash_log.h"

#include "base/textutil.h"

namespace app {

std::optional<std::string> update_feed_from_environment() {
  if (platform::env("DIVUVARUVE_DISABLE_AUTO_UPDATE") == "1") return std::nullopt;
  // A value that is not valid UTF-8 counts as unset, so the built-in feed is used.
  if (auto url = platform::env("DIVUVARUVE_UPDATE_URL"); url && textutil::valid_utf8(*url)) return url;
  return std::string(auto_update::kDefaultFeedUrl);
}

void update_check_worker(const std::string& feed_url, Sender<auto_update::UpdateCheckOutcome> tx) {
  update_check_worker(feed_url, std::move(tx), auto_update::updates_from_package_manager(platform::executable_path()));
}

void update_check_worker(const std::string& feed_url, Sender<auto_update::UpdateCheckOutcome> tx,
                         bool from_package_manager) {
  using namespace auto_update;
  // This value survives when the fetch succeeds but holds no manifest: the outer test below is for
  // a failed fetch, the inner one for a newer version.
  UpdateCheckOutcome outcome = UpToDate{};
  auto manifest = fetch_manifest(feed_url, kCurrentVersion);
  if (!manifest) {
    outcome = Failed{manifest.error()};
  } else if (*manifest && from_package_manager) {
    outcome = Available{(*manifest)->version};
  } else if (*manifest) {
    auto data = core::app_data_dir();
    if (!data) {
      outcome = Failed{data.error().text};
    } else if (auto path = download_installer(feed_url, **manifest, *data / "updates"); path) {
      outcome = Downloaded{(*manifest)->version, *path};
    } else {
      outcome = Failed{path.error()};
    }
  }
  // Send first, then wake: the frame that the wake brings about must find the outcome already in
  // the channel.
  tx.send(std::move(outcome));
  platform::wake_gui();
}

void start_update_check(App& app, std::string feed_url) {
  auto tx = refill(app.update.update_rx);
  start_worker(
      [feed = std::move(feed_url), tx = std::move(tx)]() mutable { update_check_worker(feed, std::move(tx)); });
}

void apply_update_outcome(App& app, auto_update::UpdateCheckOutcome outcome) {
  using namespace auto_update;
  // UpToDate matches none of the branches, so it leaves the log, the status text and any pending
  // installer as they were.
  if (auto* failed = std::get_if<Failed>(&outcome)) {
    crash_log::write_entry("auto-update-check", failed->message);
    app.update.update_status = "Update check: " + failed->message;
  } else if (auto* ready = std::get_if<Downloaded>(&outcome)) {
    crash_log::write_entry("auto-update", "Update " + ready->version + " downloaded and checksum verified");
    app.update.update_status = "Update " + ready->version + " is ready and installs when the booth closes";
    app.update.pending_installer = ready->installer_path;
  } else if (auto* available = std::get_if<Available>(&outcome)) {
    crash_log::write_entry("auto-update", "Update " + available->version + " is available from the package manager");
    app.update.update_status =
        "Update " + available->version + " is available. Updates for this booth come from the system's package manager";
  }
}

void poll_update_rx(App& app, Frame&) {
  poll_slot(app.update.update_rx,
            [&](auto_update::UpdateCheckOutcome outcome) { apply_update_outcome(app, std::move(outcome)); });
}

void on_exit(App& app) {
  // Taking the path out of the field makes a second call return at once instead of launching the
  // installer twice.
  auto installer = std::exchange(app.update.pending_installer, std::nullopt);
  if (!installer) return;
  // A stop by signal (the service's stop, a shutdown) must stay stopped: the installer would start
  // the booth again. The downloaded update waits; the next start finds it again and installs it
  // when that booth closes.
  if (platform::ended_by_signal()) {
    crash_log::write_entry("auto-update", "Stopped by a signal: the update installs at the next close");
    return;
  }
  if (auto started = auto_update::run_installer(*installer); started) {
    crash_log::write_entry("auto-update", "Installer launched on exit");
  } else {
    crash_log::write_entry("auto-update-install", started.error().text);
  }
}

}  // namespace app
