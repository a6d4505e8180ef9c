#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "app/app.h"
#include "app/jobs_account.h"
#include "app/jobs_events.h"
#include "app/steps.h"
#include "fakes/fake_backend.h"
#include "support/app_builder.h"
#include "test_support.h"

namespace {

using api::ApiError;
using fakes::Fault;
using Json = nlohmann::json;
using namespace std::chrono_literals;

class AccountJobs : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  test_support::ScopedEnv origin{"DIVUVARUVE_API_ORIGIN", backend.origin()};  // the client talks to the fake
  app::App app;

  void SetUp() override {
    backend.add_user({"u1", "op@example.com", "secret", Json{{"id", "u1"}, {"name", "Studio One"}}});
    backend.add_user({"u2", "two@example.com", "pw2", nullptr});
    backend.set_events("u1", {Json{{"id", "e1"}, {"name", "Wedding"}}, Json{{"id", "e2"}}});
    backend.route("GET", "/api/quota", [](const fakes::FakeRequest& r) {
      return fakes::FakeReply::json(200, {{"user", r.params.at("userId")}, {"details", r.params.at("details")}});
    });
  }
  // Runs the account polls until `done` holds (the workers are real threads; no fixed sleeps).
  template <class Pred>
  bool pump(Pred done) {
    for (int i = 0; i < 2000; ++i) {
      app::Frame f;
      app::poll_sign_in_rx(app, f);
      app::poll_desktop_sync_rx(app, f);
      app::poll_heartbeat_rx(app, f);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  void sign_in_by_email(const char* email, const char* password) {
    app_builder::given(app).sign_in_form(email, password);
    app::start_email_sign_in(app);
    EXPECT_EQ(app.shell.status, "Signing in\u2026");
    EXPECT_TRUE(app.account.sign_in_password.empty());
    ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx; }));
  }
};

TEST_F(AccountJobs, EmailSignInAppliesTheAccountAndStartsTheDesktopSync) {
  sign_in_by_email("  op@example.com ", "secret");
  auto& a = app.account;
  ASSERT_TRUE(app::signed_in(a)) << app.shell.status;
  EXPECT_EQ(*a.account_id, "u1");
  EXPECT_EQ(*a.account_name, "Studio One");
  EXPECT_EQ(a.events.size(), 2u);
  EXPECT_TRUE(a.backend_online);
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(a.content_version, "cv-1");
  // The desktop sync ran for this account and stored the quota.
  ASSERT_TRUE(pump([&] { return a.quota.has_value(); }));
  EXPECT_EQ((**a.quota)["user"], "u1");
  EXPECT_EQ((**a.quota)["details"], "true");
  EXPECT_TRUE(a.desktop_sync_at.has_value());

  // The next start restores it from the file.
  app::App restarted;
  std::swap(restarted, app);
  app::start_account_restore(app);
  ASSERT_TRUE(pump([&] { return app::signed_in(app.account); }));
  EXPECT_TRUE(app.account.backend_online);
  EXPECT_EQ(app.account.events.size(), 2u);
}

TEST_F(AccountJobs, OfflineRestoreThenHeartbeatBringsTheBackEndBack) {
  sign_in_by_email("op@example.com", "secret");
  ASSERT_TRUE(pump([&] { return !app.account.desktop_sync_rx; }));  // the sign-in's own sync is done
  app = app::App{};
  backend.fault("GET", "/api/desktop/start", Fault::status(503, {{"error", "maintenance"}}));
  app::start_account_restore(app);
  ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx; }));
  ASSERT_TRUE(app::signed_in(app.account));
  EXPECT_FALSE(app.account.backend_online);
  EXPECT_FALSE(app.account.desktop_sync_rx);  // no sync while offline
  app::start_desktop_sync(app);
  EXPECT_FALSE(app.account.desktop_sync_rx);

  backend.fault("GET", "/api/desktop/start", Fault::dropped());
  app::start_heartbeat(app);
  ASSERT_TRUE(pump([&] { return !app.account.heartbeat_rx; }));
  EXPECT_FALSE(app.account.backend_online);
  app_builder::given(app).timer(app_builder::Timer::HeartbeatDue, app::Clock::now());
  app::start_heartbeat(app);
  ASSERT_TRUE(pump([&] { return !app.account.heartbeat_rx; }));
  EXPECT_TRUE(app.account.backend_online);
  EXPECT_FALSE(app.account.heartbeat_at);
}

TEST_F(AccountJobs, ErrorsGoToTheStatusLineAndAnUpdateRequirementToItsScreen) {
  sign_in_by_email("op@example.com", "wrong");
  EXPECT_EQ(app.shell.status, "401: Invalid email or password");
  EXPECT_FALSE(app::signed_in(app.account));

  backend.fault("POST", "/api/auth/login", Fault::update_required("0.10.8", "0.11.0"));
  sign_in_by_email("op@example.com", "secret");
  ASSERT_TRUE(app.frame.update_required);
  EXPECT_EQ(*app.frame.update_required, std::make_pair(std::string("0.10.8"), std::string("0.11.0")));
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(api::api_error_display(ApiError::UpdateRequired{"0.10.8", "0.11.0"}),
            "Update required: 0.10.8 \u2192 0.11.0");

  // A restore without a saved session only clears the status.
  app_builder::given(app).no_update_required();
  app::set_status(app, "Restoring account\u2026");
  app::start_account_restore(app);
  ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx; }));
  EXPECT_EQ(app.shell.status, "");
  EXPECT_FALSE(app::signed_in(app.account));
}

TEST_F(AccountJobs, MessagesOfAnEarlierAccountChangeNothing) {
  // A restore started before a sign-in finished with an older epoch.
  app::SignInMessage stale{app.account.account_epoch, {}};
  sign_in_by_email("op@example.com", "secret");
  ASSERT_EQ(*app.account.account_id, "u1");
  auto other = api::new_client(backend.origin()).value();
  stale.outcome =
      std::optional<auth::SignedInAccount>(auth::SignedInAccount{std::move(other), "u2", "Other", {}, "", "", true});
  app::apply_sign_in(app, std::move(stale));
  EXPECT_EQ(*app.account.account_id, "u1");
  EXPECT_EQ(*app.account.account_name, "Studio One");

  // Another account's desktop sync reply is dropped; a failure of our own shows in the top bar.
  app_builder::given(app).desktop_synced(std::nullopt);
  app::apply_desktop_sync(app, {"u2", Json{{"x", 1}}, "cv-9"});
  EXPECT_FALSE(app.account.quota);
  EXPECT_EQ(app.account.content_version, "cv-1");
  app::apply_desktop_sync(app, {"u1", std::unexpected(std::string("503: down")), std::nullopt});
  EXPECT_EQ(app.account.operator_status, "Status: 503: down");

  // After a sign-out, a message of the signed-out account changes nothing either.
  std::uint64_t before = app.account.account_epoch;
  app::sign_out(app);
  EXPECT_FALSE(app::signed_in(app.account));
  EXPECT_FALSE(std::filesystem::exists(session::session_file_path().value()));
  EXPECT_GT(app.account.account_epoch, before);
  app::SignInMessage late{before, {}};
  late.outcome = std::optional<auth::SignedInAccount>(
      auth::SignedInAccount{api::new_client(backend.origin()).value(), "u1", "Studio One", {}, "", "", true});
  app::apply_sign_in(app, std::move(late));
  EXPECT_FALSE(app::signed_in(app.account));
}

// The sign-in selects the active Event on the Events page with its stored name: the page opens
// clean, not with an empty name marked as an unsaved change.
TEST_F(AccountJobs, ASignInSelectsTheActiveEventWithItsStoredName) {
  app::events_page_form(app).edited_event_name = "another account's draft";
  app::SignInMessage message{app.account.account_epoch, {}};
  message.outcome = std::optional<auth::SignedInAccount>(
      auth::SignedInAccount{api::new_client(backend.origin()).value(),
                            "u1",
                            "Studio One",
                            {Json{{"id", "e0"}, {"name", "Brunch"}}, Json{{"id", "e1"}, {"name", "Gala Night"}}},
                            "e1",
                            "cv-1",
                            true});
  app::apply_sign_in(app, std::move(message));
  EXPECT_EQ(app.account.selected_event_id, "e1");
  EXPECT_EQ(app.account.active_event_name, "Gala Night");
  EXPECT_EQ(app.events.edited_event_name, "Gala Night");
  EXPECT_EQ(app.shell.status, "");

  // A session the back end confirmed but whose file could not be written is signed in all the
  // same, the warning on the status line.
  const std::string warning = "Signed in, but the session could not be saved on this computer: Read-only file system";
  app::SignInMessage unsaved{app.account.account_epoch, {}};
  unsaved.outcome = std::optional<auth::SignedInAccount>(auth::SignedInAccount{
      api::new_client(backend.origin()).value(), "u2", "Studio Two", {}, "", "cv-1", true, warning});
  app::apply_sign_in(app, std::move(unsaved));
  EXPECT_EQ(app.account.account_id, "u2");
  EXPECT_EQ(app.shell.status, warning);
}

TEST_F(AccountJobs, ANewSignInReplacesTheWaitForAnOlderOne) {
  backend.script_google_poll({"pending"}, "u1");
  std::vector<std::string> opened;
  auto flow = auth::AccountFlow::begin();
  auto [tx, rx] = app::channel<app::SignInMessage>();
  std::optional<app::Receiver<app::SignInMessage>> google_rx(std::move(rx));
  std::thread google([&, tx = std::move(tx)]() mutable {
    auth::GoogleHooks hooks;
    hooks.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(5ms); };
    hooks.open_browser = [&](const std::string& url) -> core::Status {
      opened.push_back(url);
      return {};
    };
    app::google_sign_in_worker(flow, 0, std::move(tx), hooks);
  });
  // Dropping the receiving end (as a newer sign-in does) ends the polling.
  while (backend.count("POST", "/api/auth/desktop-google/poll") < 2) std::this_thread::sleep_for(1ms);
  google_rx.reset();
  google.join();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(session::session_file_path().value()));
}

}  // namespace
