/*
 * Runs e-mail and Google sign-in, session restore, sign-out and Event removal against a fake back
 * end, with the session file in a temporary data directory. The fixture points the program at that
 * back end through an environment variable, so the calls under test take no address. A test
 * compares up to three views of one action: the returned value, the requests the back end logged,
 * and the session file read back from disk. That file carries the account from one call to the
 * next, so calling restore after sign-in plays the part of a program restart. Routes replace a
 * handler until replaced again, while a fault is used up by one request.
 */
#include "cloud/auth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "cloud/installation_id.h"
#include "fakes/fake_backend.h"
#include "mount_test_support.h"
#include "store/crash_log.h"
#include "test_support.h"

namespace {

using api::ApiError;
using fakes::FakeReply;
using fakes::FakeRequest;
using fakes::Fault;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Overrides one environment variable for a scope and puts the former state back at its end,
// whether that was a value or no variable at all. Nested objects unwind in reverse order, so an
// inner override gives way to the outer one. The name is kept as a bare pointer and must outlive
// the object; the callers here pass literals.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string before set() runs, because changing the environment may invalidate the
    // pointer getenv returned.
    if (const char* v = std::getenv(name)) old_ = v;
    set(value);
  }
  ~EnvVar() { set(old_); }
  // No value removes the variable, which differs from setting it to an empty string. The 1 lets
  // setenv replace an existing value.
  void set(const std::optional<std::string>& v) {
    if (v)
      ::setenv(name_, v->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Member order matters: the origin variable is built from backend.origin(), so the back end has to
// be constructed first. Destruction runs the other way, so the environment is restored before the
// back end and the data directory go.
class Account : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  EnvVar origin{"DIVUVARUVE_API_ORIGIN", backend.origin()};
  EnvVar computer{"COMPUTERNAME", "BOOTH-01"};

  void SetUp() override {
    backend.add_user(
        {"u1", "op@example.com", "pa ss", Json{{"id", "u1"}, {"name", "Studio One"}, {"email", "op@example.com"}}});
    // Passes null where the first user passes a user record; the account name test expects "Booth
    // u2" for this one.
    backend.add_user({"u2", "two@example.com", "pw2", nullptr});
    backend.set_events("u1", {Json{{"id", "e1"}, {"name", "Wedding"}}, Json{{"id", "e2"}, {"name", "Gala"}}});
  }
  // Reads the file anew on each call, so it shows what a restart would find. A missing file gives
  // an empty optional, while a file that cannot be read makes value() throw instead of passing for
  // "signed out".
  std::optional<session::AccountSession> saved() {
    return session::load_session(session::session_file_path().value()).value();
  }
  auth::SignedInAccount sign_in(const char* email = "op@example.com", const char* pw = "pa ss") {
    auto r = auth::sign_in_with_email(email, pw);
    EXPECT_TRUE(r) << (r ? "" : api::api_error_debug(r.error()));
    return std::move(*r);
  }
  // An Event without an id shows up as "?", so it fails a comparison visibly and does not shorten
  // the list.
  static std::vector<std::string> ids(const std::vector<Json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.value("id", "?"));
    return out;
  }
};

TEST_F(Account, EmailSignInRegistersStartsAndSavesThenRestoreBringsItBack) {
  // The trailing character is a no-break space, which takes two bytes in UTF-8, so trimming plain
  // ASCII blanks would leave it in the address.
  auto account = sign_in("  op@example.com\u00a0", "pa ss");
  EXPECT_EQ(account.account_id, "u1");
  EXPECT_EQ(account.account_name, "Studio One");
  EXPECT_EQ(account.content_version, "cv-1");
  EXPECT_TRUE(account.online);
  EXPECT_EQ(ids(account.events), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_TRUE(account.client.device_token->starts_with(crash_log::kDeviceTokenPrefix));

  // The e-mail was trimmed, the password sent as typed; the device registered with this machine.
  auto login = backend.requests().front();
  EXPECT_EQ(login.json(), (Json{{"email", "op@example.com"}, {"password", "pa ss"}}));
  EXPECT_EQ(backend.last_device_name(), "BOOTH-01");
  // Ties the id that was sent to the stored one: had sign-in sent an id without storing it, this
  // call would make a different one.
  EXPECT_EQ(backend.last_installation_id(), cloud::read_or_create_installation_id().value());
  // Index 1 also fixes the order: registration is the request right after the login.
  auto devices = backend.requests()[1];
  // Compares raw text, so it fixes appVersion as the first member and a string, with no spacing
  // before it. The 15 characters end at the opening quote of the value; the version itself is not
  // compared.
  EXPECT_EQ(devices.body.substr(0, 15), R"({"appVersion":")");

  auto s = saved().value();
  EXPECT_EQ(s.origin, backend.origin());
  EXPECT_EQ(s.userId, "u1");
  EXPECT_EQ(s.deviceToken, backend.last_device_token());
  EXPECT_EQ(s.cookie, *account.client.cookie);
  EXPECT_EQ(s.cachedEvents.size(), 2u);
  EXPECT_EQ(s.contentVersion, "cv-1");

  // Restart: online restore.
  backend.set_content_version("cv-2");
  // The version was raised to cv-2 after the file was saved with cv-1. Finding cv-2 in the result
  // and in the file shows that restore asked the back end and saved the answer.
  auto restored = auth::restore_session();
  ASSERT_TRUE(restored && *restored) << api::api_error_debug(restored.error());
  EXPECT_TRUE((*restored)->online);
  EXPECT_EQ((*restored)->account_name, "Studio One");
  EXPECT_EQ((*restored)->content_version, "cv-2");
  EXPECT_EQ(saved()->contentVersion, "cv-2");

  // Restart while the back end is unreachable: offline from the cached session.
  struct Case {
    std::string method, path;
    Fault fault;
  };
  // These count as "unreachable": 502, 503, 504 and a dropped connection. In the last row the
  // start request succeeds and the Event list fails, and the restore still falls back to the
  // cached session as a whole.
  const Case offline[] = {
      {"GET", "/api/desktop/start", Fault::status(503, {{"error", "down"}})},
      {"GET", "/api/desktop/start", Fault::dropped()},
      {"GET", "/api/desktop/start", Fault::html(502)},
      {"GET", "/api/admin/events", Fault::status(504, {{"error", "slow"}})},
  };
  for (const auto& c : offline) {
    backend.fault(c.method, c.path, c.fault);
    auto r = auth::restore_session();
    ASSERT_TRUE(r && *r) << c.path << " " << api::api_error_debug(r.error());
    EXPECT_FALSE((*r)->online) << c.path;
    EXPECT_EQ(ids((*r)->events), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ((*r)->content_version, "cv-2");
  }
  // Errors that are not about reachability are returned.
  backend.fault("GET", "/api/desktop/start", Fault::status(500, {{"error", "boom"}}));
  // Unlike the 502 to 504 above, a 500 is an answer from the back end itself, so it must not be
  // hidden behind an offline session.
  EXPECT_EQ(auth::restore_session().error(), ApiError(ApiError::Http{500, "boom"}));
  backend.fault("GET", "/api/desktop/start", Fault::update_required("0.10.8", "0.11.2"));
  auto update = auth::restore_session();
  ASSERT_FALSE(update);
  EXPECT_EQ(api::api_error_display(update.error()), "Update required: 0.10.8 \u2192 0.11.2");
  // The start request has to succeed again to get this far, which works because the update fault
  // was spent on the restore before. A 200 with "items" in place of "events" is an error, neither
  // an empty list nor a reason to go offline.
  backend.fault("GET", "/api/admin/events", Fault::status(200, {{"items", Json::array()}}));
  EXPECT_EQ(api::api_error_display(auth::restore_session().error()), "200: Invalid Event response");
  EXPECT_TRUE(saved());  // nothing of this deleted the file
}

TEST_F(Account, RestoreNeedsTheSameOriginAndASession) {
  // Restore has three outcomes: an error, a session, or a success holding nothing. Having no file
  // is the third, not an error.
  auto none = auth::restore_session();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  sign_in();
  {
    std::string bare = backend.origin();
    bare.pop_back();  // without the trailing slash it is the same origin
    EnvVar same{"DIVUVARUVE_API_ORIGIN", bare};
    EXPECT_TRUE(auth::restore_session().value());
    // Declared after "same", so it is undone first; the block then ends with the fixture's origin
    // back in place for the checks that follow. A session of another origin is passed over but
    // stays on disk.
    EnvVar other{"DIVUVARUVE_API_ORIGIN", "https://other.example"};
    EXPECT_FALSE(auth::restore_session().value());
  }
  EXPECT_TRUE(saved());
  // A damaged file fails the restore with the reading error and stays.
  auto path = session::session_file_path().value();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // restore reads the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "garbage that is not protected";
  auto r = auth::restore_session();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<ApiError::Local>());
  EXPECT_TRUE(std::filesystem::exists(path));
  // Signing in again replaces it; signing out deletes it, twice is fine.
  sign_in();
  EXPECT_TRUE(saved());
  EXPECT_TRUE(auth::sign_out());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(auth::sign_out());
  EXPECT_TRUE(std::filesystem::exists(data.data_dir() / "installation-id"));  // the id stays
}

// A session the back end confirms stays signed in when its file cannot be written (a read-only data
// folder): the operator is warned, the log says why, and the file on disk stays as it was.
TEST_F(Account, AConfirmedSessionStaysSignedInWhenItsFileCannotBeSaved) {
  sign_in();
  const auto path = session::session_file_path().value();
  const auto before = saved().value();
  // Made read-only after the first sign-in, which has to write the session file that the later
  // checks compare with.
  auto read_only = mount_test::PrivateMount::make(mount_test::PrivateMount::Kind::ReadOnly, data.data_dir());
  MOUNT_OR_SKIP(read_only, "a read-only folder");
  // Differs from the cv-1 in the file, so a write that did get through would be noticed below.
  backend.set_content_version("cv-9");
  const std::string warned = "Signed in, but the session could not be saved on this computer: ";
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restore" : "sign-in");
    ::testing::internal::CaptureStderr();
    // Both calls are brought to one result type so that they share the checks below. Sign-in has
    // no "nothing there" outcome, so its account is wrapped in an optional.
    api::Result<std::optional<auth::SignedInAccount>> r = std::optional<auth::SignedInAccount>{};
    if (restore) {
      r = auth::restore_session();
    } else if (auto in = auth::sign_in_with_email("op@example.com", "pa ss")) {
      r = std::optional<auth::SignedInAccount>(std::move(*in));
    } else {
      // "in" is still in scope here, since a variable declared in an if condition lives through
      // its else branches.
      r = std::unexpected(in.error());
    }
    // Taken before the first ASSERT: an early return with the capture still open would break the
    // next capture.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r && *r) << api::api_error_debug(r.error());
    const auth::SignedInAccount& a = **r;
    EXPECT_TRUE(a.online);
    EXPECT_EQ(a.account_id, "u1");
    EXPECT_EQ(a.content_version, "cv-9");
    EXPECT_EQ(ids(a.events), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_TRUE(a.warning.starts_with(warned)) << a.warning;
    // The system's own text for the failed write has to reach the operator, not just the general
    // sentence.
    EXPECT_NE(a.warning.find("Read-only file system"), std::string::npos) << a.warning;
    EXPECT_NE(err.find("session-save: " + a.warning), std::string::npos) << err;
  }
  // The checks after this need the folder writable again, because the last restore must be able to
  // save. The file still holds the version from before the mount.
  read_only->release();
  EXPECT_EQ(saved()->contentVersion, before.contentVersion);
  EXPECT_EQ(saved()->cookie, before.cookie);
  // Once the folder can be written again the next restore saves, without a warning.
  auto again = auth::restore_session();
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->warning, "");
  EXPECT_EQ(saved()->contentVersion, "cv-9");
}

// Walks through the sign-in steps in order: login, account id, installation id, device
// registration, start, Event list, cookie. Handlers set with route() stay in force, so later parts
// build on the login reply set earlier.
TEST_F(Account, SignInFailures) {
  auto wrong = auth::sign_in_with_email("op@example.com", "nope");
  EXPECT_EQ(api::api_error_display(wrong.error()), "401: Invalid email or password");
  {
    EnvVar bad{"DIVUVARUVE_API_ORIGIN", "not an origin"};
    // Empties the log so that the check below covers this one attempt: a malformed origin is
    // refused before a request goes out.
    backend.clear_log();
    EXPECT_EQ(api::api_error_display(auth::sign_in_with_email("op@example.com", "pa ss").error()),
              "invalid backend origin");
    EXPECT_TRUE(backend.requests().empty());
  }
  // A user record without an id stops before the installation id is made or anything else is sent.
  backend.route("POST", "/api/auth/login", [](const FakeRequest&) {
    return FakeReply::json(200, {{"user", nullptr}});
  });
  backend.clear_log();
  EXPECT_EQ(api::api_error_display(auth::sign_in_with_email("op@example.com", "x").error()), "Account ID missing");
  EXPECT_EQ(backend.requests().size(), 1u);
  // Covers the whole test so far, so the rejected password above must not have created the id
  // either.
  EXPECT_FALSE(std::filesystem::exists(data.data_dir() / "installation-id"));
  // A reply with no user member at all gets a different message from one whose user is null, and
  // it names the status of the reply.
  backend.route("POST", "/api/auth/login", [](const FakeRequest&) { return FakeReply::json(200, {{"ok", true}}); });
  EXPECT_EQ(api::api_error_display(auth::sign_in_with_email("op@example.com", "x").error()),
            "200: Account information was not found");
  // No cookie from the back end: refused after the Event list, and no file.
  backend.route("POST", "/api/auth/login", [](const FakeRequest&) {
    return FakeReply::json(200, {{"user", {{"id", "u9"}, {"email", "n@x"}}}});
  });
  backend.route("POST", "/api/desktop/devices", [](const FakeRequest&) {
    return FakeReply::json(201, {{"token", "bdt_1"}});
  });
  backend.route("GET", "/api/desktop/start", [](const FakeRequest&) { return FakeReply::json(200, Json::object()); });
  backend.route("GET", "/api/admin/events", [](const FakeRequest&) {
    return FakeReply::json(200, {{"events", Json::array()}});
  });
  EXPECT_EQ(api::api_error_display(auth::sign_in_with_email("n@x", "x").error()), "Session credentials missing");
  EXPECT_FALSE(saved());
  // A registration reply without a usable token.
  for (Json token : {Json(""), Json(5), Json(nullptr)}) {
    backend.route("POST", "/api/desktop/devices", [token](const FakeRequest&) {
      return FakeReply::json(201, {{"token", token}});
    });
    EXPECT_EQ(api::api_error_display(auth::sign_in_with_email("n@x", "x").error()), "201: Device token missing");
  }
}

// A name that is a string wins even when empty; a name of another type falls back to the e-mail,
// and with neither the result is "Account".
TEST_F(Account, AccountNamesAndComputerName) {
  EXPECT_EQ(auth::account_name_of(Json{{"name", "A"}, {"email", "e"}}), "A");
  EXPECT_EQ(auth::account_name_of(Json{{"name", ""}, {"email", "e"}}), "");
  EXPECT_EQ(auth::account_name_of(Json{{"name", 5}, {"email", "e"}}), "e");
  EXPECT_EQ(auth::account_name_of(Json{{"id", "x"}}), "Account");
  EXPECT_EQ(auth::device_computer_name(), "BOOTH-01");
  auto account = sign_in("two@example.com", "pw2");
  EXPECT_EQ(account.account_name, "Booth u2");
}

TEST_F(Account, RemovalsSurviveAndAreSentAtTheNextStart) {
  auto account = sign_in();
  // Makes the Event about to be removed the active one, so that the removal has a selection to
  // clear.
  ASSERT_TRUE(session::modify_session(session::session_file_path().value(), [](auto& s) {
    s->activeEventId = "e2";
    return session::Change::Save;
  }));
  // Removing while the back end refuses: recorded, hidden, pending.
  backend.fault("PATCH", "/api/admin/events/e2", Fault::status(503, {{"error", "down"}}));
  // True means the removal is still waiting to be sent. A 503 is therefore a success for the
  // caller, because the removal is already recorded in the session file.
  auto pending = cloud::remove_event_from_desktop(account.client, "u1", "e2");
  ASSERT_TRUE(pending) << api::api_error_debug(pending.error());
  EXPECT_TRUE(*pending);
  auto s = saved().value();
  EXPECT_EQ(ids(s.cachedEvents), (std::vector<std::string>{"e1"}));
  EXPECT_EQ(s.activeEventId, "");
  EXPECT_EQ(s.pendingEventRemovals, (std::vector<std::string>{"e2"}));
  ASSERT_TRUE(cloud::record_event_removal("u1", "e2"));  // twice: still one entry each
  EXPECT_EQ(saved()->removedEventIds.size(), 1u);
  EXPECT_TRUE(backend.removed_events("u1").empty());

  // The next sign-in of the same account sends it, and the Event stays hidden.
  auto again = sign_in();
  EXPECT_EQ(ids(again.events), (std::vector<std::string>{"e1"}));
  EXPECT_EQ(backend.removed_events("u1"), (std::vector<std::string>{"e2"}));
  // The two lists part ways here: the pending entry goes once the back end has taken it, while the
  // removed id stays.
  s = saved().value();
  EXPECT_TRUE(s.pendingEventRemovals.empty());
  EXPECT_EQ(s.removedEventIds, (std::vector<std::string>{"e2"}));
  // Another account starts with empty lists.
  sign_in("two@example.com", "pw2");
  EXPECT_TRUE(saved()->removedEventIds.empty());
  // The file now belongs to u2. Recording for u1 is an error, whereas reading u1's removed ids
  // just gives an empty list.
  EXPECT_EQ(api::api_error_display(cloud::record_event_removal("u1", "e1").error()), "Account changed");
  EXPECT_TRUE(cloud::removed_event_ids_or_empty("u1").value().empty());
  // The account matches this time, so the 129-character id is what gets refused.
  EXPECT_TRUE(cloud::record_event_removal("u2", std::string(129, 'a')).error().is<ApiError::InvalidPath>());
}

TEST_F(Account, PendingRemovalsStopAtTheFirstRefusal) {
  auto account = sign_in();
  auto path = session::session_file_path().value();
  auto s = saved().value();
  // Written to the file by hand, and "s" is kept as the caller's copy; sending must bring both up
  // to date.
  s.pendingEventRemovals = {"e1", "e2"};
  ASSERT_TRUE(session::save_session(path, s));
  // A 200 is not enough: without an acknowledgement the sending stops with an error and both
  // entries stay for a later try.
  backend.route("PATCH", "/api/admin/events/e1", [](const FakeRequest&) {
    return FakeReply::json(200, {{"ok", false}});
  });
  EXPECT_EQ(api::api_error_display(cloud::send_pending_event_removals(account.client, s).error()),
            "Event removal was not acknowledged");
  EXPECT_EQ(saved()->pendingEventRemovals.size(), 2u);
  // A 404 counts as done, since the Event is already gone. Sending then goes on to e2, which the
  // back end accepts, and both lists end up empty.
  backend.route("PATCH", "/api/admin/events/e1", [](const FakeRequest&) {
    return FakeReply::json(404, {{"error", "gone"}});
  });
  ASSERT_TRUE(cloud::send_pending_event_removals(account.client, s));
  EXPECT_TRUE(saved()->pendingEventRemovals.empty());
  EXPECT_TRUE(s.pendingEventRemovals.empty());
  // An update requirement is returned by the removal, not swallowed as "pending".
  backend.fault("PATCH", "/api/admin/events/e2", Fault::update_required());
  EXPECT_TRUE(cloud::remove_event_from_desktop(account.client, "u1", "e2").error().is<ApiError::UpdateRequired>());
}

// Beginning a flow makes the earlier ones stale. The older sign-in uses a correct password, so its
// age is the one thing that can make it fail, and it must leave no file behind.
TEST_F(Account, AnOlderSignInNeverOverwritesANewerOne) {
  auto older = auth::AccountFlow::begin();
  auto newer = auth::AccountFlow::begin();
  EXPECT_FALSE(older.current());
  auto r = auth::sign_in_with_email("op@example.com", "pa ss", older);
  ASSERT_FALSE(r);
  EXPECT_FALSE(saved());
  ASSERT_TRUE(auth::sign_in_with_email("two@example.com", "pw2", newer));
  EXPECT_EQ(saved()->userId, "u2");
  // A sign-out makes a running sign-in stale too.
  auto running = auth::AccountFlow::begin();
  ASSERT_TRUE(auth::sign_out());
  EXPECT_FALSE(auth::sign_in_with_email("op@example.com", "pa ss", running));
  EXPECT_FALSE(saved());
}

// ---- Google ----
struct FakeClock {
  std::chrono::steady_clock::time_point t{};
  int sleeps = 0;
  std::vector<std::string> opened;
  auth::GoogleHooks hooks() {
    return {[this] { return t; },
            [this](std::chrono::milliseconds d) {
              t += d;
              ++sleeps;
            },
            [this](const std::string& url) -> core::Status {
              opened.push_back(url);
              return {};
            },
            nullptr};
  }
};

// Three sleeps for three polls mean that the wait comes before the poll, the first one included;
// waiting between polls would give two.
TEST_F(Account, GoogleSignInPollsUntilComplete) {
  backend.script_google_poll({"pending", "pending", "complete"}, "u1");
  FakeClock clock;
  auto r = auth::sign_in_with_google(clock.hooks());
  ASSERT_TRUE(r) << api::api_error_debug(r.error());
  EXPECT_EQ(r->account_id, "u1");
  EXPECT_EQ(clock.sleeps, 3);
  EXPECT_EQ(clock.t.time_since_epoch(), 3s);
  ASSERT_EQ(clock.opened.size(), 1u);
  EXPECT_TRUE(clock.opened[0].starts_with(backend.origin() + "api/auth/google?"));
  EXPECT_EQ(backend.count("POST", "/api/auth/desktop-google/poll"), 3);
  EXPECT_TRUE(saved());
}

// One scripted "pending" answers every poll. With a second of sleep before each, polls fall at 1
// to 180 seconds, so the one at the limit is still made before the flow expires.
TEST_F(Account, GoogleSignInExpiresAfter180Seconds) {
  backend.script_google_poll({"pending"}, "u1");
  FakeClock clock;
  auto r = auth::sign_in_with_google(clock.hooks());
  ASSERT_FALSE(r);
  EXPECT_EQ(api::api_error_display(r.error()), "Google Sign-In expired. Please try again.");
  EXPECT_EQ(clock.t.time_since_epoch(), 180s);
  EXPECT_EQ(backend.count("POST", "/api/auth/desktop-google/poll"), 180);
}

TEST_F(Account, GoogleSignInRefusesBadFlows) {
  struct Case {
    Json start;
    std::vector<std::string> polls;
    std::string error;
  };
  std::string o = backend.origin();
  // The address must lie on the back end's origin and at the expected path, though a query is
  // allowed. An empty member counts as missing. Statuses match exactly: "pending" goes on, while
  // "failed" and "Complete" end the flow as invalid.
  const std::vector<Case> cases = {
      {{{"authUrl", "https://evil.example/api/auth/google"}, {"flowId", "f"}, {"secret", "s"}},
       {},
       "invalid backend origin"},
      {{{"authUrl", o + "api/auth/other"}, {"flowId", "f"}, {"secret", "s"}}, {}, "invalid backend origin"},
      {{{"authUrl", o + "api/auth/google"}, {"flowId", "f"}}, {}, "200: Missing Google flow secret"},
      {{{"authUrl", ""}, {"flowId", "f"}, {"secret", "s"}}, {}, "200: Missing Google flow authUrl"},
      {{{"authUrl", o + "api/auth/google?x=1"}, {"flowId", "f"}, {"secret", "s"}},
       {"pending", "failed"},
       "200: Invalid Google flow status"},
      {{{"authUrl", o + "api/auth/google"}, {"flowId", "f"}, {"secret", "s"}},
       {"Complete"},
       "200: Invalid Google flow status"},
  };
  for (const auto& c : cases) {
    // The handler takes its own copy of the case, because it stays registered after this round of
    // the loop.
    backend.route("POST", "/api/auth/desktop-google/start",
                  [c](const FakeRequest&) { return FakeReply::json(200, c.start); });
    backend.script_google_poll(c.polls, "u1");
    FakeClock clock;
    auto r = auth::sign_in_with_google(clock.hooks());
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(api::api_error_display(r.error()), c.error);
    // A case without polls has to fail on the start reply alone, before the address reaches the
    // browser.
    if (c.polls.empty()) {
      EXPECT_TRUE(clock.opened.empty()) << c.error;  // the browser never opened
    }
  }
  // A complete answer without a user; a poll that fails in transport ends at once.
  backend.route("POST", "/api/auth/desktop-google/start", [o](const FakeRequest&) {
    return FakeReply::json(200, {{"authUrl", o + "api/auth/google"}, {"flowId", "f"}, {"secret", "s"}});
  });
  backend.script_google_poll({"complete"}, "nobody");
  FakeClock clock;
  EXPECT_EQ(api::api_error_display(auth::sign_in_with_google(clock.hooks()).error()), "200: Google account missing");
  backend.script_google_poll({"pending"}, "u1");
  backend.fault("POST", "/api/auth/desktop-google/poll", Fault::dropped());
  FakeClock c2;
  EXPECT_TRUE(auth::sign_in_with_google(c2.hooks()).error().is<ApiError::Transport>());
  // One sleep means one poll: a dropped connection is not retried, unlike a "pending" answer.
  EXPECT_EQ(c2.sleeps, 1);
  // A browser that cannot be opened.
  FakeClock c3;
  // Replaces one hook in a copy; the others still point into c3. The error of the hook reaches the
  // caller with its text unchanged.
  auto hooks = c3.hooks();
  hooks.open_browser = [](const std::string&) -> core::Status { return core::fail_other("ShellExecuteW failed: 2"); };
  EXPECT_EQ(api::api_error_display(auth::sign_in_with_google(hooks).error()), "ShellExecuteW failed: 2");
}

}  // namespace
