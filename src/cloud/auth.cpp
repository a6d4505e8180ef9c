/*
 * Signs an account in, restores it at program start, signs it out, and tracks the Events removed
 * from this desktop. Both sign-ins end in complete_sign_in, which talks to the back end and hands
 * the new session to finish_and_save; restore_session ends in the same step, starting from a saved
 * session. The flows share the latest_flow counter, which decides whose result may be written, and
 * the session file. A removal is recorded in that file first and sent afterwards, so one that
 * could not be sent goes out with a later removal, sign-in or restore.
 */
#include "cloud/auth.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloud/installation_id.h"
#include "core/core.h"
#include "platform/env.h"
#include "store/crash_log.h"

namespace auth {
namespace {

// Number of the newest account flow. It only goes up, so a ticket that has become stale cannot
// become current again. Atomic because flows run on different worker threads.
std::atomic<std::uint64_t> latest_flow{0};

// Turns a failure on this computer into an ApiError. As a Local error it does not count as
// unreachable, so it cannot lead to the offline start.
api::ApiError local(const core::Error& e) { return api::ApiError::Local{e.text}; }

// Lets restore_session treat two spellings of one origin as equal: "x//" loses both slashes and
// becomes "x".
std::string trim_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Decides in restore_session between the offline account and an error. A transport failure or a
// 502, 503 or 504 counts as unreachable; another status, such as 401 or 500, is an answer and is
// passed on as a failure.
bool unreachable(const api::ApiError& e) {
  if (e.is<api::ApiError::Transport>()) return true;
  if (auto h = e.get<api::ApiError::Http>()) return h->status == 502 || h->status == 503 || h->status == 504;
  return false;
}

// Empty when the reply is not an object or contentVersion is absent or not text. A missing version
// does not stop a sign-in or restore.
std::string content_version_of(const Json& reply) {
  if (reply.is_object()) {
    auto it = reply.find("contentVersion");
    if (it != reply.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// The user id alone is not enough: the same id at another origin is a different account.
bool same_account(const session::AccountSession& a, const session::AccountSession& b) {
  return a.userId == b.userId && a.origin == b.origin;
}

// A session the back end confirmed, and why its file could not be saved (empty when it was).
struct FinishedSession {
  session::AccountSession session;
  std::string warning;
};

// What the operator is told, and the log, when the confirmed session could not be written.
std::string unsaved_session_warning(std::string_view why) {
  std::string text = "Signed in, but the session could not be saved on this computer: " + std::string(why);
  crash_log::write_entry("session-save", text);
  return text;
}

// The last step of a desktop start or an online restore: under the session lock, take the removal
// state and the active Event from the file as it is now (a removal recorded meanwhile is kept),
// drop the removed Events, and save. Nothing is written when a newer account flow has started. A
// save that fails (a read-only or full data folder) does not undo what the back end confirmed: the
// session comes back with the warning.
api::Result<FinishedSession> finish_and_save(session::AccountSession fresh, const std::vector<Json>& fetched,
                                             const AccountFlow& flow) {
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  bool stale = false;
  // The callback changes fresh by reference, so the merged lists are both what is written and what
  // is returned below.
  auto done = session::modify_session(*path, [&](std::optional<session::AccountSession>& disk) {
    // Asked inside the callback and not before it, so a flow that started while this one waited
    // for the lock is noticed.
    if (!flow.current()) {
      stale = true;
      return session::Change::Keep;
    }
    // Removals belong to one account at one origin. When the file holds another account, its lists
    // are not taken and fresh keeps its own.
    if (disk && same_account(*disk, fresh)) {
      fresh.removedEventIds = disk->removedEventIds;
      fresh.pendingEventRemovals = disk->pendingEventRemovals;
      fresh.activeEventId = disk->activeEventId;
    }
    // The filter comes after the merge because it needs the ids taken from the file. With fetched
    // Events A, B, C, removed B and active B, the cached list becomes A, C and the active id is
    // cleared, since it would point at an Event that is no longer listed.
    fresh.cachedEvents = without_removed(fetched, fresh.removedEventIds);
    if (!list_has_event(fresh.cachedEvents, fresh.activeEventId)) fresh.activeEventId.clear();
    disk = fresh;
    return session::Change::Save;
  });
  std::string warning;
  if (!done) {
    // A file that cannot be read any more is replaced by the new session.
    if (!flow.current()) return api::fail(api::ApiError::Local{"Account sign-in was replaced by a newer one"});
    // Repeated for the same reason: without the callback fresh has no filtered list yet. If it did
    // run, filtering again gives the same result.
    fresh.cachedEvents = without_removed(fetched, fresh.removedEventIds);
    if (!list_has_event(fresh.cachedEvents, fresh.activeEventId)) fresh.activeEventId.clear();
    if (auto saved = session::save_session(*path, fresh); !saved) warning = unsaved_session_warning(saved.error().text);
  }
  // A stale flow that kept the file as it was arrives here with no error in done, so it has to be
  // turned into a failure separately.
  if (stale) return api::fail(api::ApiError::Local{"Account sign-in was replaced by a newer one"});
  return FinishedSession{std::move(fresh), std::move(warning)};
}

}  // namespace

// Increment and read are one atomic step, so two flows starting together get different tickets. If
// one holds 4 and the next takes 5, current() is false for 4 from then on.
AccountFlow AccountFlow::begin() { return AccountFlow{++latest_flow}; }
bool AccountFlow::current() const { return latest_flow.load() == ticket; }

std::string api_origin() { return api::backend_origin(); }

// A member that is null or not text is passed over, so a null name with a text email gives the
// email.
std::string account_name_of(const Json& user) {
  if (user.is_object()) {
    if (auto it = user.find("name"); it != user.end() && it->is_string()) return it->get<std::string>();
    if (auto it = user.find("email"); it != user.end() && it->is_string()) return it->get<std::string>();
  }
  return "Account";
}

// A source whose text is not valid UTF-8 is skipped and the next one tried.
std::string device_computer_name() {
  if (auto name = platform::env("COMPUTERNAME"); name && api::is_valid_utf8(*name)) return *name;
  if (auto host = platform::host_name(); host && api::is_valid_utf8(*host)) return *host;
  return "Linux PC";
}

// A record without a text id does not match, so without_removed keeps it rather than dropping it.
bool event_has_listed_id(const Json& event, const std::vector<std::string>& ids) {
  if (!event.is_object()) return false;
  auto it = event.find("id");
  if (it == event.end() || !it->is_string()) return false;
  const auto& id = it->get_ref<const std::string&>();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<Json> without_removed(const std::vector<Json>& events, const std::vector<std::string>& removed) {
  std::vector<Json> out;
  for (const auto& e : events) {
    if (!event_has_listed_id(e, removed)) out.push_back(e);
  }
  return out;
}

bool list_has_event(const std::vector<Json>& events, std::string_view id) {
  for (const auto& e : events) {
    if (!e.is_object()) continue;
    auto it = e.find("id");
    if (it != e.end() && it->is_string() && it->get_ref<const std::string&>() == id) return true;
  }
  return false;
}

core::Result<std::optional<session::AccountSession>> load_saved_session(const std::filesystem::path& path) {
  return session::load_session(path);
}

api::ApiError session_credentials_missing() { return api::ApiError::InvalidResponse{"Session credentials missing"}; }

api::Result<SignedInAccount> sign_in_with_email(std::string_view email, std::string_view password,
                                                std::optional<AccountFlow> flow) {
  // The ticket is taken before the first request, so flows are ranked by when they started and not
  // by when the back end answered.
  AccountFlow ticket = flow ? *flow : AccountFlow::begin();
  auto client = api::new_client(api_origin());
  if (!client) return api::fail(client.error());
  auto user = api::login_with_password(*client, email, password);
  if (!user) return api::fail(user.error());
  // The client that logged in moves along, because complete_sign_in builds the session from its
  // credentials.
  return complete_sign_in(std::move(*client), *user, ticket);
}

api::Result<SignedInAccount> sign_in_with_google(const GoogleHooks& hooks, std::optional<AccountFlow> flow) {
  using Clock = std::chrono::steady_clock;
  AccountFlow ticket = flow ? *flow : AccountFlow::begin();
  // A clock, sleep or browser hook left unset falls back to the real one. The abandoned hook has
  // no fallback; unset, it is simply not asked.
  auto now = hooks.now ? hooks.now : [] { return Clock::now(); };
  auto sleep = hooks.sleep ? hooks.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  auto open =
      hooks.open_browser ? hooks.open_browser : [](const std::string& url) { return core::open_with_shell(url); };

  auto client = api::new_client(api_origin());
  if (!client) return api::fail(client.error());
  auto started = api::start_google_flow(*client);
  if (!started) return api::fail(started.error());
  // Without the browser page the operator cannot finish the sign-in, so the wait is not started.
  if (auto opened = open(started->auth_url); !opened) return api::fail(api::ApiError::Local{opened.error().text});
  const auto deadline = now() + kGoogleSignInLimit;
  // With a clock that only the sleep advances, the check at 179 s still passes, the 180th poll
  // happens at 180 s, and the next check ends the loop. The first poll comes after one second, not
  // at once.
  while (true) {
    if (now() >= deadline) return api::fail(api::ApiError::InvalidResponse{std::string(kGoogleExpiredText)});
    sleep(std::chrono::seconds(1));
    // Asked after the sleep and right before the poll, so no request is sent once nobody waits.
    if (hooks.abandoned && hooks.abandoned()) {
      return api::fail(api::ApiError::Local{"Google Sign-In was abandoned"});
    }
    auto poll = api::poll_google_flow(*client, *started);
    // A failed poll ends the sign-in and is not retried. A poll that succeeds without
    // GoogleComplete means keep waiting.
    if (!poll) return api::fail(poll.error());
    if (auto* done = std::get_if<api::GoogleComplete>(&*poll)) {
      return complete_sign_in(std::move(*client), done->user, ticket);
    }
  }
}

// The numbered steps run in order, and a failure up to step 8 returns before this function touches
// the session file. Later, only a failure in finish_and_save ends the sign-in.
api::Result<SignedInAccount> complete_sign_in(api::ApiClient client, const Json& user,
                                              std::optional<AccountFlow> flow) {
  AccountFlow ticket = flow ? *flow : AccountFlow::begin();
  // 1-2: account id and name
  std::string account_id;
  if (user.is_object()) {
    auto it = user.find("id");
    if (it != user.end() && it->is_string()) account_id = it->get<std::string>();
  }
  // The Event list and the saved session are both tied to this id, so an account without one
  // cannot go on.
  if (account_id.empty()) return api::fail(api::ApiError::InvalidResponse{"Account ID missing"});
  std::string account_name = account_name_of(user);
  // 3-5: installation id, computer name, device registration
  auto installation = cloud::read_or_create_installation_id();
  if (!installation) return api::fail(local(installation.error()));
  if (auto reg = api::register_device(client, *installation, device_computer_name()); !reg)
    return api::fail(reg.error());
  // 6-7: desktop start and Event list
  auto start = api::desktop_start(client);
  if (!start) return api::fail(start.error());
  std::string content_version = content_version_of(*start);
  auto events = api::list_events(client, account_id);
  if (!events) return api::fail(events.error());
  // 8: the new session
  auto fresh = api::session_from_client(client, account_id, account_name);
  if (!fresh) return api::fail(session_credentials_missing());
  fresh->contentVersion = content_version;
  // 9: merge with the saved session of the same account and origin
  if (auto path = session::session_file_path()) {
    if (auto saved = load_saved_session(*path); saved && *saved && same_account(**saved, *fresh)) {
      fresh->activeEventId = (*saved)->activeEventId;
      fresh->removedEventIds = (*saved)->removedEventIds;
      fresh->pendingEventRemovals = (*saved)->pendingEventRemovals;
    }
  }
  // 10: pending removals (a failure leaves them pending)
  if (ticket.current()) (void)cloud::send_pending_event_removals(client, *fresh);
  // 11-14
  auto saved = finish_and_save(std::move(*fresh), *events, ticket);
  if (!saved) return api::fail(saved.error());
  // Events and active id come from the finished session, after filtering, not from the fetched
  // list.
  return SignedInAccount{std::move(client),
                         account_id,
                         account_name,
                         std::move(saved->session.cachedEvents),
                         std::move(saved->session.activeEventId),
                         content_version,
                         true,
                         std::move(saved->warning)};
}

api::Result<std::optional<SignedInAccount>> restore_session(std::optional<AccountFlow> flow) {
  AccountFlow ticket = flow ? *flow : AccountFlow::begin();
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  auto loaded = session::load_session(*path);
  if (!loaded) return api::fail(local(loaded.error()));
  if (!*loaded) return std::optional<SignedInAccount>{};
  session::AccountSession saved = std::move(**loaded);
  // A session of another origin stays in the file and is reported as nothing to restore, just like
  // a missing one.
  if (trim_slashes(saved.origin) != trim_slashes(api_origin())) return std::optional<SignedInAccount>{};
  auto client = api::client_from_session(saved);
  if (!client) return api::fail(client.error());

  auto start = api::desktop_start(*client);
  // A failed start is carried over into events, so the list is not requested after it and one
  // check below covers both calls.
  api::Result<std::vector<Json>> events =
      start ? api::list_events(*client, saved.userId) : api::Result<std::vector<Json>>(std::unexpected(start.error()));
  if (!events) {
    // Only an unreachable back end leads to the offline account; a refusal is returned to the
    // caller. The offline branch leaves the file as it is.
    if (!unreachable(events.error())) return api::fail(events.error());
    // Offline: the account from the saved session alone.
    return std::optional<SignedInAccount>(SignedInAccount{std::move(*client), saved.userId, saved.accountName,
                                                          saved.cachedEvents, saved.activeEventId, saved.contentVersion,
                                                          false});
  }
  session::AccountSession fresh = saved;
  // start holds a value here, since its failure would have made events a failure too.
  fresh.contentVersion = content_version_of(*start);
  if (ticket.current()) (void)cloud::send_pending_event_removals(*client, fresh);
  auto done = finish_and_save(std::move(fresh), *events, ticket);
  if (!done) return api::fail(done.error());
  session::AccountSession& s = done->session;
  return std::optional<SignedInAccount>(
      SignedInAccount{std::move(*client), std::move(s.userId), std::move(s.accountName), std::move(s.cachedEvents),
                      std::move(s.activeEventId), std::move(s.contentVersion), true, std::move(done->warning)});
}

// The ticket is taken first, so older flows become stale even when finding or deleting the file
// fails.
api::Status sign_out() {
  AccountFlow::begin();  // a sign-in or restore still running must not bring the session back
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  if (auto d = session::delete_session(*path); !d) return api::fail(local(d.error()));
  return {};
}

api::Status store_cached_events(std::string_view account_id, const std::vector<Json>& events) {
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  auto done = session::modify_session(*path, [&](std::optional<session::AccountSession>& s) {
    // No session, or one of another account, is a success with nothing stored, so a list that
    // arrives late cannot land in a different account's session.
    if (!s || s->userId != account_id) return session::Change::Keep;
    s->cachedEvents = events;
    if (!list_has_event(s->cachedEvents, s->activeEventId)) s->activeEventId.clear();
    return session::Change::Save;
  });
  if (!done) return api::fail(local(done.error()));
  return {};
}

}  // namespace auth

// ---- Event removal from this desktop ----
namespace cloud {
namespace {

api::ApiError local(const core::Error& e) { return api::ApiError::Local{e.text}; }

// Loads the session of `account_id`: "Account session missing" / "Account changed".
api::Result<session::AccountSession> load_own_session(std::string_view account_id) {
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  auto loaded = session::load_session(*path);
  if (!loaded) return api::fail(local(loaded.error()));
  if (!*loaded) return api::fail(api::ApiError::InvalidResponse{"Account session missing"});
  if ((*loaded)->userId != account_id) return api::fail(api::ApiError::InvalidResponse{"Account changed"});
  return std::move(**loaded);
}

}  // namespace

// Drops every copy of the id, and an absent id changes nothing. The same call therefore suits the
// list in memory and the one in the file, which may differ.
void remove_event_id(std::vector<std::string>& ids, std::string_view event_id) {
  std::erase_if(ids, [&](const std::string& id) { return id == event_id; });
}

// Keeps two lists: removedEventIds hides the Event here for good, pendingEventRemovals holds the
// id only until the back end has been told. Marking an Event twice adds no duplicates, but an id
// already acknowledged becomes pending again.
void mark_event_removed(session::AccountSession& s, std::string_view event_id) {
  std::string id(event_id);
  if (std::find(s.removedEventIds.begin(), s.removedEventIds.end(), id) == s.removedEventIds.end()) {
    s.removedEventIds.push_back(id);
  }
  if (std::find(s.pendingEventRemovals.begin(), s.pendingEventRemovals.end(), id) == s.pendingEventRemovals.end()) {
    s.pendingEventRemovals.push_back(id);
  }
  // Must follow the update of removedEventIds, or the newly removed Event would stay in the cache.
  s.cachedEvents = auth::without_removed(s.cachedEvents, s.removedEventIds);
  if (s.activeEventId == event_id) s.activeEventId.clear();
}

api::Status record_event_removal(std::string_view account_id, std::string_view event_id) {
  if (!api::is_id(event_id, 128)) return api::fail(api::ApiError::InvalidPath{});
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  // Carries the reason out of the callback, which can only answer Keep or Save.
  std::optional<api::ApiError> refused;
  auto done = session::modify_session(*path, [&](std::optional<session::AccountSession>& s) {
    if (!s) {
      refused = api::ApiError::InvalidResponse{"Account session missing"};
      return session::Change::Keep;
    }
    if (s->userId != account_id) {
      refused = api::ApiError::InvalidResponse{"Account changed"};
      return session::Change::Keep;
    }
    mark_event_removed(*s, event_id);
    return session::Change::Save;
  });
  if (!done) return api::fail(local(done.error()));
  if (refused) return api::fail(*refused);
  return {};
}

api::Status send_pending_event_removals(api::ApiClient& client, session::AccountSession& s) {
  // A copy, because the loop erases ids from s.pendingEventRemovals while it runs.
  const std::vector<std::string> pending = s.pendingEventRemovals;
  for (const auto& id : pending) {
    // Both ids are checked before use, as the Event id becomes part of the request path.
    if (!api::is_id(s.userId, 128) || !api::is_id(id, 128)) return api::fail(api::ApiError::InvalidPath{});
    auto reply = api::request_json(client, "PATCH", "/api/admin/events/" + id,
                                   Json{{"user", s.userId}, {"removeFromDesktop", true}});
    bool acknowledged = false;
    if (reply) {
      // Only a JSON true counts; 1 or "true" in ok is not an acknowledgement.
      acknowledged = reply->is_object() && reply->contains("ok") && (*reply)["ok"] == true;
      if (!acknowledged) return api::fail(api::ApiError::InvalidResponse{"Event removal was not acknowledged"});
    } else {
      auto http = reply.error().get<api::ApiError::Http>();
      // A 404 counts as done, since there is no such Event left to remove. Any other error stops
      // the loop: with A, B, C pending and a 500 for B, A is gone from the list and B and C wait
      // for the next attempt.
      if (!http || http->status != 404) return api::fail(reply.error());
    }
    remove_event_id(s.pendingEventRemovals, id);
    // Read-modify-write of the file as it is now, so a change made meanwhile (a new removal, the
    // active Event) is kept.
    auto path = session::session_file_path();
    if (!path) return api::fail(local(path.error()));
    auto saved = session::modify_session(*path, [&](std::optional<session::AccountSession>& disk) {
      // If the file now belongs to another account or origin it is left alone, while s has already
      // lost the id.
      if (!disk || disk->userId != s.userId || disk->origin != s.origin) return session::Change::Keep;
      remove_event_id(disk->pendingEventRemovals, id);
      return session::Change::Save;
    });
    if (!saved) return api::fail(local(saved.error()));
  }
  return {};
}

api::Result<bool> remove_event_from_desktop(api::ApiClient& client, std::string_view account_id,
                                            std::string_view event_id) {
  // Recorded before anything is sent, so the removal survives a lost connection or a program exit.
  if (auto rec = record_event_removal(account_id, event_id); !rec) return api::fail(rec.error());
  auto path = session::session_file_path();
  if (!path) return api::fail(local(path.error()));
  // Loaded again because the recording changed the file and not a session held here. Older pending
  // removals are sent along with the new one.
  auto loaded = session::load_session(*path);
  if (!loaded) return api::fail(local(loaded.error()));
  if (!*loaded) return api::fail(api::ApiError::InvalidResponse{"Account session missing"});
  auto sent = send_pending_event_removals(client, **loaded);
  if (sent) return false;
  if (sent.error().is<api::ApiError::UpdateRequired>()) return api::fail(sent.error());
  // The send failed but the removal is on file, so the caller is told it is pending instead of
  // getting an error.
  return true;
}

api::Result<std::vector<Json>> filter_removed_events(std::string_view account_id, const std::vector<Json>& events) {
  auto s = load_own_session(account_id);
  if (!s) return api::fail(s.error());
  return auth::without_removed(events, s->removedEventIds);
}

api::Result<std::vector<Json>> cached_events_without_removed(std::string_view account_id) {
  auto s = load_own_session(account_id);
  if (!s) return api::fail(s.error());
  return auth::without_removed(s->cachedEvents, s->removedEventIds);
}

// Gives the same result as cached_events_without_removed: the Events that remain, as whole
// records. The ids come from removed_event_ids_or_empty.
api::Result<std::vector<Json>> removed_event_ids(std::string_view account_id) {
  return cached_events_without_removed(account_id);
}

core::Result<std::vector<std::string>> removed_event_ids_or_empty(std::string_view account_id) {
  auto path = session::session_file_path();
  if (!path) return core::fail(path.error());
  auto loaded = session::load_session(*path);
  if (!loaded) return core::fail(loaded.error());
  // Unlike load_own_session, a missing session or another account gives an empty list here. A file
  // that cannot be read is still a failure.
  if (!*loaded || (*loaded)->userId != account_id) return std::vector<std::string>{};
  return (*loaded)->removedEventIds;
}

}  // namespace cloud
