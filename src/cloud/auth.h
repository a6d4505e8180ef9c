#pragma once
// Signing in (e-mail and password, or Google in the browser), the desktop start that makes the
// account usable on this computer, the session restore at program start, and sign-out.
//
// Each flow runs on one worker thread with its own client. Of the flows that end in writing the
// session file (sign-ins and restores), only the newest one started writes it: starting a sign-in,
// a restore or a sign-out makes every older flow's result stale (see AccountFlow), so a slow older
// sign-in can never overwrite the account signed in after it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/api.h"
#include "cloud/session.h"

namespace auth {

using Json = nlohmann::json;

// The result of a completed sign-in or restore.
struct SignedInAccount {
  api::ApiClient client;
  std::string account_id;
  std::string account_name;
  std::vector<Json> events;  // without the Events removed from this desktop
  std::string active_event_id;
  std::string content_version;
  bool online = true;
  // A session the back end confirmed whose file could not be written: what the operator is told
  // (the account stays signed in for this run; the next start asks for a sign-in unless a later
  // save succeeds). Empty when the file was saved.
  std::string warning;
};

// A ticket for one account flow. Taking a ticket makes all older tickets stale.
struct AccountFlow {
  std::uint64_t ticket = 0;
  static AccountFlow begin();
  bool current() const;
};

// DIVUVARUVE_API_ORIGIN when set (unchanged, unchecked), else the built-in origin.
std::string api_origin();

// The account name of a user record: "name" when text (even empty), else "email" when text, else "Account".
std::string account_name_of(const Json& user);
// COMPUTERNAME when set (as it is, even empty), else the host name, else "Linux PC".
std::string device_computer_name();

// What the Google sign-in waits with; tests inject a clock and a sleep that advances it.
struct GoogleHooks {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<core::Status(const std::string&)> open_browser;  // default: core::open_with_shell
  std::function<bool()> abandoned;                               // true: stop polling (nobody waits)
};
inline constexpr std::chrono::seconds kGoogleSignInLimit{180};
inline constexpr std::string_view kGoogleExpiredText = "Google Sign-In expired. Please try again.";

api::Result<SignedInAccount> sign_in_with_email(std::string_view email, std::string_view password,
                                                std::optional<AccountFlow> flow = std::nullopt);
api::Result<SignedInAccount> sign_in_with_google(const GoogleHooks& hooks = {},
                                                 std::optional<AccountFlow> flow = std::nullopt);

// The desktop start: registers the device, fetches the start data and the Event list, merges the
// saved per-account state and saves the session. Takes the client over.
api::Result<SignedInAccount> complete_sign_in(api::ApiClient client, const Json& user,
                                              std::optional<AccountFlow> flow = std::nullopt);

// Nothing when no session is saved (or it belongs to another origin); the account online, or offline
// from the saved session when the back end cannot be reached.
api::Result<std::optional<SignedInAccount>> restore_session(std::optional<AccountFlow> flow = std::nullopt);

// Deletes the session file (a missing file is success); the installation id stays.
api::Status sign_out();

core::Result<std::optional<session::AccountSession>> load_saved_session(const std::filesystem::path& path);
api::ApiError session_credentials_missing();

// Stores a fetched Event list as the session's cached Events when the session belongs to that account;
// clears the active Event when it is gone.
api::Status store_cached_events(std::string_view account_id, const std::vector<Json>& events);

// Helpers shared with the Event removal.
bool event_has_listed_id(const Json& event, const std::vector<std::string>& ids);
std::vector<Json> without_removed(const std::vector<Json>& events, const std::vector<std::string>& removed);
bool list_has_event(const std::vector<Json>& events, std::string_view id);

}  // namespace auth

namespace cloud {

using Json = nlohmann::json;

// ---- Event removal from this desktop ----
// Records the removal, then sends every pending removal. Pending is false when the back end has
// acknowledged all of them; UpdateRequired is returned as a failure.
api::Result<bool> remove_event_from_desktop(api::ApiClient& client, std::string_view account_id,
                                            std::string_view event_id);
api::Status record_event_removal(std::string_view account_id, std::string_view event_id);
void mark_event_removed(session::AccountSession& session, std::string_view event_id);
// Sends the pending removals in order; each acknowledged one leaves `session` and the saved file.
api::Status send_pending_event_removals(api::ApiClient& client, session::AccountSession& session);
void remove_event_id(std::vector<std::string>& ids, std::string_view event_id);
api::Result<std::vector<Json>> filter_removed_events(std::string_view account_id, const std::vector<Json>& events);
api::Result<std::vector<Json>> cached_events_without_removed(std::string_view account_id);
api::Result<std::vector<Json>> removed_event_ids(std::string_view account_id);
core::Result<std::vector<std::string>> removed_event_ids_or_empty(std::string_view account_id);

}  // namespace cloud
