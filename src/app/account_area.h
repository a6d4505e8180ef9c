#pragma once
// The account area of App: the signed-in account, its back-end client, its Events and selections,
// the online state, and the job slots of the sign-ins, the account restore, the desktop sync and
// the heartbeat.
//
// For the sign-in screen and the top bar: `signed_in(area)`, `area.account_name`, `app.shell.status`
// (the main status line: "Signing in…", error texts), `area.operator_status` (the top-bar line),
// `area.backend_online`; the starters are in app/jobs_account.h.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/shell_area.h"
#include "base/json_box.h"
#include "cloud/api.h"
#include "cloud/auth.h"

namespace app {

// The one message of a sign-in (e-mail or Google) or of the account restore. `epoch` is the account
// epoch when the job started: a message from before another account signed in (or out) is dropped.
struct SignInMessage {
  std::uint64_t epoch = 0;
  // Nothing inside: the restore found no saved session.
  api::Result<std::optional<auth::SignedInAccount>> outcome;
};

// The desktop sync's message: the account it ran for, the quota reply or an error text, and the
// content version when the desktop start gave one.
struct DesktopSyncMessage {
  std::string account_id;
  WorkerResult<json_box::JsonBox> quota;
  std::optional<std::string> content_version;
};

struct AccountArea {
  // Out of line (app/app.cpp), where the JSON of the Event records is a complete type.
  AccountArea();
  AccountArea(AccountArea&&) noexcept;
  AccountArea& operator=(AccountArea&&) noexcept;
  ~AccountArea();

  // The sign-in form's inputs (the password is moved out when a sign-in starts).
  std::string sign_in_email;
  std::string sign_in_password;

  std::optional<api::ApiClient> client;  // empty while an Events job holds it
  std::optional<std::string> account_name;
  std::optional<std::string> account_id;
  std::string content_version;
  std::vector<nlohmann::json> events;
  std::string active_event_id;
  std::string selected_event_id;
  std::string active_event_name;
  bool backend_online = false;
  std::optional<json_box::JsonBox> quota;  // the back end's quota reply as received
  std::string operator_status;             // the top-bar status line ("Status: …")
  std::optional<Instant> desktop_sync_at;
  std::optional<Instant> heartbeat_at;
  // Counts account changes (sign-in applied, sign-out); job messages carry the value they started with.
  std::uint64_t account_epoch = 0;

  Slot<SignInMessage> sign_in_rx;  // e-mail sign-in, Google sign-in and the restore share it
  Slot<DesktopSyncMessage> desktop_sync_rx;
  Slot<bool> heartbeat_rx;
};

inline bool signed_in(const AccountArea& a) { return a.account_id.has_value() && a.account_name.has_value(); }

}  // namespace app
