#pragma once
// The account jobs: e-mail and Google sign-in, the account restore, the desktop sync and the
// heartbeat (starters on the GUI thread, worker bodies, and what their messages change in App),
// and the sign-out.
#include <string>

#include "app/account_area.h"
#include "app/app.h"
#include "app/frame.h"

namespace app {

inline constexpr std::string_view kSigningInStatus = "Signing in\u2026";
inline constexpr std::string_view kGoogleSigningInStatus = "Finish signing in with Google in your browser\u2026";

// ---- starters (GUI thread) ----
// Trims the form's e-mail, moves the password out of the form, fresh sign_in_rx, "Signing in…".
void start_email_sign_in(App& app);
// Fresh sign_in_rx, "Finish signing in with Google in your browser…".
void start_google_sign_in(App& app);
// The restore at start (construction), into sign_in_rx.
void start_account_restore(App& app);
// Silently refused in preview mode, offline, while one runs, or without account and client.
void start_desktop_sync(App& app);
// Starts the connectivity check when the account fields and the client are present.
void start_heartbeat(App& app);
// Deletes the session file and drops the signed-in state; an error goes to the status line.
void sign_out(App& app);

// ---- worker bodies ----
void email_sign_in_worker(std::string email, std::string password, auth::AccountFlow flow, std::uint64_t epoch,
                          Sender<SignInMessage> tx);
void google_sign_in_worker(auth::AccountFlow flow, std::uint64_t epoch, Sender<SignInMessage> tx,
                           auth::GoogleHooks hooks = {});
void restore_account_worker(auth::AccountFlow flow, std::uint64_t epoch, Sender<SignInMessage> tx);
void desktop_sync_worker(const session::AccountSession& session, std::string account_id, Sender<DesktopSyncMessage> tx);
void heartbeat_worker(const session::AccountSession& session, Sender<bool> tx);

// ---- applying messages (GUI thread) ----
// The online state after an account, Event or Template call that failed: a reply of the back end,
// even an error reply, is an answer (online); no answer at all (the exchange failed) is offline; a
// failure before any request was sent leaves the state of the last call.
void note_backend_failure(AccountArea& account, const api::ApiError& error);
void apply_sign_in(App& app, SignInMessage message);
void apply_desktop_sync(App& app, DesktopSyncMessage message);
void apply_heartbeat(App& app, bool reached);

}  // namespace app
