// Starters and worker bodies of the account jobs.
#include <nlohmann/json.hpp>
#include <utility>

#include <fmt/format.h>

#include "app/jobs_account.h"
#include "core/worker.h"
#include "platform/window.h"

namespace app {

void email_sign_in_worker(std::string email, std::string password, auth::AccountFlow flow, std::uint64_t epoch,
                          Sender<SignInMessage> tx) {
  auto outcome = auth::sign_in_with_email(email, password, flow);
  // The texts are freed right after the call.
  std::fill(password.begin(), password.end(), '\0');
  password.clear();
  email.clear();
  SignInMessage message{epoch, {}};
  if (outcome) {
    message.outcome = std::optional<auth::SignedInAccount>(std::move(*outcome));
  } else {
    message.outcome = std::unexpected(std::move(outcome.error()));
  }
  tx.send(std::move(message));
  platform::wake_gui();
}

void google_sign_in_worker(auth::AccountFlow flow, std::uint64_t epoch, Sender<SignInMessage> tx,
                           auth::GoogleHooks hooks) {
  // A newer sign-in drops this job's receiving end: stop polling then.
  if (!hooks.abandoned) hooks.abandoned = [&tx] { return !tx.receiver_alive(); };
  auto outcome = auth::sign_in_with_google(hooks, flow);
  SignInMessage message{epoch, {}};
  if (outcome) {
    message.outcome = std::optional<auth::SignedInAccount>(std::move(*outcome));
  } else {
    message.outcome = std::unexpected(std::move(outcome.error()));
  }
  tx.send(std::move(message));
  platform::wake_gui();
}

void restore_account_worker(auth::AccountFlow flow, std::uint64_t epoch, Sender<SignInMessage> tx) {
  tx.send(SignInMessage{epoch, auth::restore_session(flow)});
  platform::wake_gui();
}

void desktop_sync_worker(const session::AccountSession& s, std::string account_id, Sender<DesktopSyncMessage> tx) {
  DesktopSyncMessage message{account_id, std::unexpected(std::string()), std::nullopt};
  auto client = api::client_from_session(s);
  if (!client) {
    message.quota = std::unexpected(api::api_error_display(client.error()));
  } else {
    api::Result<nlohmann::json> quota =
        api::is_id(account_id, 128)
            ? api::request_json(*client, "GET", fmt::format("/api/quota?userId={}&details=true", account_id))
            : api::Result<nlohmann::json>(std::unexpected(api::ApiError(api::ApiError::InvalidPath{})));
    if (!quota) {
      message.quota = std::unexpected(api::api_error_display(quota.error()));
    } else {
      message.quota = std::move(*quota);
      // A failed desktop start is not an error here.
      if (auto start = api::desktop_start(*client); start && start->is_object()) {
        if (auto it = start->find("contentVersion"); it != start->end() && it->is_string()) {
          message.content_version = it->get<std::string>();
        }
      }
    }
  }
  tx.send(std::move(message));
  platform::wake_gui();
}

void heartbeat_worker(const session::AccountSession& s, Sender<bool> tx) {
  bool reached = false;
  if (auto client = api::client_from_session(s)) reached = api::desktop_start(*client).has_value();
  tx.send(reached);
  platform::wake_gui();
}

void start_email_sign_in(App& app) {
  std::string email(api::trim_unicode(app.account.sign_in_email));
  std::string password = std::exchange(app.account.sign_in_password, std::string());
  auto flow = auth::AccountFlow::begin();
  auto tx = refill(app.account.sign_in_rx);
  set_status(app, std::string(kSigningInStatus));
  start_worker([email = std::move(email), password = std::move(password), flow, epoch = app.account.account_epoch,
                tx = std::move(tx)]() mutable {
    email_sign_in_worker(std::move(email), std::move(password), flow, epoch, std::move(tx));
  });
}

void start_google_sign_in(App& app) {
  auto flow = auth::AccountFlow::begin();
  auto tx = refill(app.account.sign_in_rx);
  set_status(app, std::string(kGoogleSigningInStatus));
  start_worker([flow, epoch = app.account.account_epoch, tx = std::move(tx)]() mutable {
    google_sign_in_worker(flow, epoch, std::move(tx));
  });
}

void start_account_restore(App& app) {
  auto flow = auth::AccountFlow::begin();
  auto tx = refill(app.account.sign_in_rx);
  start_worker([flow, epoch = app.account.account_epoch, tx = std::move(tx)]() mutable {
    restore_account_worker(flow, epoch, std::move(tx));
  });
}

void start_desktop_sync(App& app) {
  auto& a = app.account;
  if (app.shell.preview_mode || !a.backend_online || a.desktop_sync_rx) return;
  if (!a.account_name || !a.account_id || !a.client) return;
  auto s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!s) return;
  a.desktop_sync_at = Clock::now();
  auto tx = refill(a.desktop_sync_rx);
  start_worker([s = std::move(*s), id = *a.account_id, tx = std::move(tx)]() mutable {
    desktop_sync_worker(s, std::move(id), std::move(tx));
  });
}

void start_heartbeat(App& app) {
  auto& a = app.account;
  if (!a.account_name || !a.account_id || !a.client) return;
  auto s = api::session_from_client(*a.client, *a.account_id, *a.account_name);
  if (!s) return;
  auto tx = refill(a.heartbeat_rx);
  start_worker([s = std::move(*s), tx = std::move(tx)]() mutable { heartbeat_worker(s, std::move(tx)); });
}

void sign_out(App& app) {
  if (auto done = auth::sign_out(); !done) {
    set_status(app, api::api_error_display(done.error()));
    return;
  }
  auto& a = app.account;
  AccountArea fresh;
  fresh.account_epoch = a.account_epoch + 1;  // messages of the old account's jobs are dropped
  a = std::move(fresh);
  set_status(app, "");
}

}  // namespace app
