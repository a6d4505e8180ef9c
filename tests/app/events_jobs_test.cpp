// The Events area against the fake back end: page actions → job starters → applied results.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/jobs_account.h"
#include "app/jobs_events.h"
#include "app/jobs_uploads.h"
#include "app/steps.h"
#include "app_test_util.h"
#include "cloud/auth.h"
#include "cloud/session.h"
#include "core/core.h"
#include "desktop_recorder.h"
#include "fakes/fake_backend.h"
#include "platform/desktop.h"
#include "print/print_queue.h"
#include "store/crash_log.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "test_support.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
namespace ev = views::events;

using test_support::OpenRecorder;

// Each test starts signed in as u1, with e1 and e2 listed and the session saved in a temporary
// data folder. Members are built in declaration order, which matters: origin reads
// backend.origin(), so backend must come first, and app goes last so that it is destroyed before
// the back end and the folder it works with.
class EventsJobs : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  test_support::ScopedEnv origin{"DIVUVARUVE_API_ORIGIN", backend.origin()};  // the client talks to the fake
  std::vector<std::string> opened;
  std::unique_ptr<platform::Desktop> old_desktop;
  app::App app;

  void SetUp() override {
    // set_desktop hands back the desktop it replaces; it is kept so that TearDown can put it back.
    // The recorder writes into opened, which is how tests see the links that would have reached a
    // browser.
    old_desktop = platform::set_desktop(std::make_unique<OpenRecorder>(&opened));
    platform::set_headless_textures(true);
    backend.add_user({"u1", "op@example.com", "secret", Json{{"id", "u1"}, {"name", "Studio One"}}});
    // e1 has no boothSettings and e2 has two enabled modes, so tests pick e2 when they need stored
    // settings to start from.
    backend.set_events("u1",
                       {Json{{"id", "e1"}, {"name", "Wedding"}},
                        Json{{"id", "e2"}, {"name", "Gala"}, {"boothSettings", {{"enabledModes", {"photo", "ai"}}}}}});
    // Signing in goes through the same form and starter as the page, so the client, the Event list
    // and the saved session come from a real exchange with the fake.
    app_builder::given(app).sign_in_form("op@example.com", "secret");
    app::start_email_sign_in(app);
    // Sign-in is followed by a desktop sync with its own receiver. Both must be empty, or a test
    // could begin while the sync still holds the client.
    ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx && !app.account.desktop_sync_rx; }));
    ASSERT_TRUE(app::signed_in(app.account)) << app.shell.status;
  }
  // The recorder points at opened, a member of this fixture, so the old desktop must be back
  // before the fixture is destroyed.
  void TearDown() override {
    platform::set_headless_textures(false);
    platform::set_desktop(std::move(old_desktop));
  }
  // Stands in for the frame loop: job results are applied only by these poll calls, on the test's
  // own thread. Polling comes before done(), so a result that has just arrived counts in the same
  // round. It gives up after 2000 rounds of 5 ms, at least 10 seconds, and returns false.
  template <class Pred>
  bool pump(Pred done) {
    for (int i = 0; i < 2000; ++i) {
      app::Frame f;
      app::poll_sign_in_rx(app, f);
      app::poll_events_rx(app, f);
      app::poll_desktop_sync_rx(app, f);
      app::poll_billing_rx(app, f);
      app::poll_public_gallery_rx(app, f);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Applies a page action and waits for the Events, billing and gallery receivers to empty. It
  // does not wait for a desktop sync. ASSERT_TRUE leaves only this helper, so after a timeout the
  // test body still goes on and its own checks run too.
  void act(ev::EventsAction action) {
    app::apply_events_action(app, std::move(action));
    ASSERT_TRUE(pump([&] { return !app.events.events_rx && !app.events.billing_rx && !app.events.public_gallery_rx; }));
  }
  // An Event without an id shows up as an empty string instead of being skipped, so the comparison
  // also catches malformed entries.
  std::vector<std::string> listed_ids() const {
    std::vector<std::string> ids;
    for (const auto& e : app.account.events) ids.push_back(e.value("id", ""));
    return ids;
  }
};

TEST_F(EventsJobs, RefreshCreateKeepTheSelectionAndHandTheClientBack) {
  // set_active_event returns an optional error, so false means it worked. It also selects e1,
  // which is checked again after the create.
  ASSERT_FALSE(app::set_active_event(app, "e1"));
  // The list changes behind the app's back: e2 goes and e3 comes, so a refresh that did nothing
  // could not pass.
  backend.set_events("u1", {Json{{"id", "e1"}, {"name", "Wedding"}}, Json{{"id", "e3"}, {"name", "New"}}});
  // Applied directly and not through act(), because the checks below need the state between start
  // and result. That state is stable however fast the fake replies, since nothing is applied until
  // pump() polls.
  app::apply_events_action(app, ev::Refresh{});
  EXPECT_EQ(app.shell.status, "Refreshing Events\u2026");
  EXPECT_FALSE(app.account.client);  // the job holds it
  // While the Events job holds the client, other back-end starters do nothing.
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Packages{}});
  // No receiver means no job was started; the request is dropped and not queued for later.
  EXPECT_FALSE(app.events.billing_rx);
  ASSERT_TRUE(pump([&] { return !app.events.events_rx; }));
  // The result message carries the client back, and without it no later job could start.
  EXPECT_TRUE(app.account.client);
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"e1", "e3"}));
  EXPECT_EQ(app.shell.status, "Event list updated");

  // The surrounding spaces are trimmed before the name is sent: the Event comes back as "Party",
  // third after e1 and e3.
  act(ev::CreateEvent{"  Party  "});
  ASSERT_EQ(app.account.events.size(), 3u);
  EXPECT_EQ(app.account.events[2]["name"], "Party");
  EXPECT_EQ(app.shell.status, "Event list updated");
  EXPECT_EQ(app.account.selected_event_id, "e1");  // the sync never selects
  // The cached list was stored in the session.
  auto saved = auth::load_saved_session(session::session_file_path().value()).value();
  // The outer value() covers a session that could not be read; this check covers there being no
  // saved session at all.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->cachedEvents.size(), 3u);
}

// The top bar's online state follows the last Events call: any reply of the back end, an error
// reply included, is an answer; an exchange that gets no reply is not.
TEST_F(EventsJobs, OnlineFollowsWhetherTheLastEventsCallWasAnswered) {
  struct Case {
    const char* name;
    std::optional<fakes::Fault> fault;
    bool online;
  };
  // The rows share one app, so their order counts. "answered again" and "update required" each
  // follow a dropped call, so online there must have been set by that row's own call and not left
  // over from before.
  const Case cases[] = {
      {"error reply", fakes::Fault::status(503, {{"error", "down"}}), true},
      {"no reply", fakes::Fault::dropped(), false},
      {"answered again", std::nullopt, true},
      {"no reply again", fakes::Fault::dropped(), false},
      {"update required", fakes::Fault::update_required(), true},
  };
  for (const Case& c : cases) {
    // A fault is used up by one call: the row without one follows a dropped call and is expected
    // to be answered normally.
    if (c.fault) backend.fault("GET", "/api/admin/events", *c.fault);
    act(ev::Refresh{});
    EXPECT_EQ(app.account.backend_online, c.online) << c.name << ": " << app.shell.status;
  }
}

TEST_F(EventsJobs, SaveRenamesAndSavesBoothSettingsThenReReadsThem) {
  ASSERT_FALSE(app::set_active_event(app, "e2"));
  // Fills the edited name and settings from the selected Event, as happens before the page is
  // drawn.
  app::refresh_event_working_copy(app);
  ASSERT_TRUE(app.events.edited_event_settings);
  auto s = *app.events.edited_event_settings;
  EXPECT_EQ(s.enabledModes, (std::vector<std::string>{"photo", "ai"}));
  s.resultPrintEnabled = true;
  // AutoPrint has three states. No is stored as JSON false, checked below, while Unset means the
  // default.
  s.autoPrint = event_settings::AutoPrint::No;
  event_settings::toggle_template(s, "photo", "tpl-1", true);
  // The form refers to the app's own fields, so these assignments change app.events itself. The
  // action below carries its own copies of the name and settings.
  app::events_page_form(app).edited_event_settings = s;  // as the page edits them
  app::events_page_form(app).edited_event_name = "Gala Night";
  act(ev::SaveEvent{"e2", "Gala Night", s});
  EXPECT_EQ(app.shell.status, "Event list updated");
  // Kept in a local because find_event_by_id returns a pointer into the list it is given.
  const auto held = backend.events_of("u1");
  const Json* stored = app::find_event_by_id(held, "e2");
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["name"], "Gala Night");
  EXPECT_EQ((*stored)["boothSettings"]["autoPrint"], false);
  EXPECT_EQ((*stored)["boothSettings"]["photoTemplateIds"], Json::array({"tpl-1"}));
  // The listed Event now holds what was edited: the page is no longer dirty.
  app::refresh_event_working_copy(app);
  EXPECT_FALSE(ev::page_dirty(app::events_page_view(app), app::events_page_form(app)));
  EXPECT_EQ(*app.events.edited_event_settings, s);
  // The active Event's name is held separately from the list, so a rename has to reach it without
  // a new activation.
  EXPECT_EQ(app.account.active_event_name, "Gala Night");

  // Modes turned on out of the table's order are appended; the Event reads them back in the
  // table's order, and the saved page is still clean.
  event_settings::toggle_mode(s, "reviewai", true);
  event_settings::toggle_mode(s, "faceswap", true);
  ASSERT_EQ(s.enabledModes, (std::vector<std::string>{"photo", "ai", "reviewai", "faceswap"}));
  // s is put back into the form so that the page and the save hold the same append order: photo,
  // ai, reviewai, faceswap.
  app::events_page_form(app).edited_event_settings = s;
  EXPECT_TRUE(ev::page_dirty(app::events_page_view(app), app::events_page_form(app)));
  act(ev::SaveEvent{"e2", "Gala Night", s});
  EXPECT_EQ(app.shell.status, "Event list updated");
  app::refresh_event_working_copy(app);
  // The stored order now differs from the order that was sent, so the page is clean only because
  // the working copy was read again from the listed Event.
  EXPECT_FALSE(ev::page_dirty(app::events_page_view(app), app::events_page_form(app)));
  EXPECT_EQ(app.events.edited_event_settings->enabledModes,
            (std::vector<std::string>{"photo", "ai", "faceswap", "reviewai"}));

  // A failed save keeps the edits and reports the back end's error.
  backend.fault("PATCH", "/api/admin/events/e2", fakes::Fault::status(500, {{"error", "boom"}}));
  // The name differs from the stored "Gala Night", so a working copy reloaded after the failure
  // would show up in the check below.
  app::events_page_form(app).edited_event_name = "Other";
  act(ev::SaveEvent{"e2", "Other", s});
  // The status joins the HTTP status code and the error text of the reply.
  EXPECT_EQ(app.shell.status, "500: boom");
  EXPECT_EQ(app.events.edited_event_name, "Other");
  // A failed job returns the client as well; otherwise one error would block every later call.
  EXPECT_TRUE(app.account.client);
  // A save for an Event that is no longer listed starts nothing.
  s.id = "gone";
  app::apply_events_action(app, ev::SaveEvent{"gone", "x", s});
  EXPECT_FALSE(app.events.events_rx);
}

TEST_F(EventsJobs, ActivationRules) {
  // The rows build on each other: the first is refused, the second makes e2 active and saves it,
  // the third makes e1 active in memory only. The checks after the loop depend on this order.
  struct Case {
    bool preview;
    std::string id;
    std::optional<std::string> error;
    std::string status;
  } cases[] = {
      {false, "nope", "Event is not available on this Desktop", ""},
      {false, "e2", std::nullopt, "Active Event updated"},
      {true, "e1", std::nullopt, "Preview only \u2014 active Event not saved"},
  };
  for (const auto& c : cases) {
    app_builder::given(app).preview(c.preview);
    // Cleared for each row, so the empty status expected of the refused row shows that
    // set_active_event reports by its return value and leaves the status line alone.
    app::set_status(app, "");
    EXPECT_EQ(app::set_active_event(app, c.id), c.error) << c.id;
    EXPECT_EQ(app.shell.status, c.status) << c.id;
  }
  EXPECT_EQ(app.account.active_event_id, "e1");
  EXPECT_EQ(app.account.selected_event_id, "e1");
  EXPECT_EQ(app.account.active_event_name, "Wedding");
  // Preview mode changed memory only: the saved session keeps e2.
  EXPECT_EQ(auth::load_saved_session(session::session_file_path().value()).value()->activeEventId, "e2");
  // The page's activation failure goes to the main status line.
  app_builder::given(app).preview(false);
  // The same error as in the first row, but this time the action handler puts it on the status
  // line behind its own prefix.
  app::apply_events_action(app, ev::ActivateEvent{"nope"});
  EXPECT_EQ(app.shell.status, "Could not activate Event: Event is not available on this Desktop");
  // Display names: an empty name stays empty, a number is "Unnamed Event".
  EXPECT_EQ(app::event_display_name(Json{{"name", ""}}), "");
  // Only a name that is not a string gets the placeholder; an empty string is a valid name and is
  // shown as it is.
  EXPECT_EQ(app::event_display_name(Json{{"name", 5}}), "Unnamed Event");
}

TEST_F(EventsJobs, RemoveCleansUpLocalDataButKeepsAJobBeingPrinted) {
  // e1 is made active and selected so that its removal has both ids to clear.
  ASSERT_FALSE(app::set_active_event(app, "e1"));
  auto results = core::results_dir().value();
  // Results lie under account id, then Event id, then one folder per result; cleanup removes the
  // whole Event level.
  auto folder = results / "u1" / "e1";
  std::filesystem::create_directories(folder / "r1");
  std::ofstream(folder / "r1" / "photo.jpg") << "jpeg";
  // An outside file linked from inside the Event's folder must survive.
  auto outside = core::app_data_dir().value() / "outside.txt";
  std::filesystem::create_directories(outside.parent_path());
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, folder / "link.txt");
  auto data_dir = core::app_data_dir().value();
  print_queue::QueueState q;
  // Two jobs for the same photo, alike in everything but their state, so the state alone decides
  // which one survives.
  auto queued = print_queue::enqueue_job(q, folder / "r1" / "photo.jpg", "P", 1, print_queue::PrintFit::Fit,
                                         print_queue::PrintPaper::A4, false, std::nullopt, {}, {})
                    .value();
  auto printing = print_queue::enqueue_job(q, folder / "r1" / "photo.jpg", "P", 1, print_queue::PrintFit::Fit,
                                           print_queue::PrintPaper::A4, false, std::nullopt, {}, {})
                      .value();
  // Set by hand, as if the job were just being handed to the printer. The other job keeps the
  // state enqueue_job gave it.
  for (auto& j : q.jobs)
    if (j.id == printing) j.status = print_queue::JobStatus::Submitting;
  // Cleanup works on the stored queue of the account, so the local q must be saved before the
  // removal starts.
  ASSERT_TRUE(print_queue::save_queue(data_dir, "u1", q));

  act(ev::RemoveEvent{"e1"});
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"e2"}));
  EXPECT_EQ(backend.removed_events("u1"), (std::vector<std::string>{"e1"}));
  // Only the start is compared, because the counts of removed items follow it.
  EXPECT_TRUE(app.shell.status.starts_with("Event removed; ")) << app.shell.status;
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The link inside the folder is deleted as a link; following it would have deleted its target.
  EXPECT_TRUE(std::filesystem::exists(outside));
  auto after = print_queue::load_queue(data_dir, "u1").value();
  ASSERT_EQ(after.jobs.size(), 1u);
  EXPECT_EQ(after.jobs[0].id, printing);
  // The removed Event was active and selected: both are cleared.
  EXPECT_EQ(app.account.active_event_id, "");
  EXPECT_EQ(app.account.selected_event_id, "");
  EXPECT_TRUE(app.account.backend_online);
  (void)queued;
}

TEST_F(EventsJobs, RemoveCountsNoPrintJobWhenThePrintQueueCannotBeSaved) {
  auto folder = core::results_dir().value() / "u1" / "e1";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "photo.jpg") << "jpeg";
  auto data_dir = core::app_data_dir().value();
  print_queue::QueueState q;
  ASSERT_TRUE(print_queue::enqueue_job(q, folder / "photo.jpg", "P", 1, print_queue::PrintFit::Fit,
                                       print_queue::PrintPaper::A4, false, std::nullopt, {}, {}));
  // The queue must be stored before the trigger exists: the trigger fires on UPDATE, so the row
  // has to be there already for the next save to be refused.
  ASSERT_TRUE(print_queue::save_queue(data_dir, "u1", q));
  auto key = print_queue::queue_document_key(data_dir, "u1").value();
  {
    // The lock lives only in this block. The removal job needs the store as well, so it must be
    // free again before act() runs.
    auto ls = store::lock_store();
    ASSERT_TRUE(ls);
    // Refuses writes to this one settings row only, so the session and other settings can still be
    // saved while the queue cannot.
    const std::string sql = "CREATE TRIGGER refuse BEFORE UPDATE ON settings WHEN NEW.key = '" + key +
                            "' BEGIN SELECT RAISE(ABORT, 'refused'); END";
    ASSERT_TRUE(ls->exec(sql.c_str()));
  }
  act(ev::RemoveEvent{"e1"});
  // One folder is gone, but the print job counts as zero, because its removal never reached the
  // store; the failed save is the one item that could not be removed.
  EXPECT_TRUE(
      app.shell.status.starts_with("Event removed; 1 folder(s), 0 upload(s), 0 print job(s) removed; "
                                   "1 item(s) could not be removed"))
      << app.shell.status;
  EXPECT_EQ(print_queue::load_queue(data_dir, "u1").value().jobs.size(), 1u);
}

TEST_F(EventsJobs, RemoveWhileTheBackEndIsDownIsPendingAndResentLater) {
  // Both the removal itself and the reading of the list fail, so the app has to rely on what it
  // holds locally.
  backend.fault("PATCH", "/api/admin/events/e2", fakes::Fault::status(503, {{"error", "down"}}));
  backend.fault("GET", "/api/admin/events", fakes::Fault::status(503, {{"error", "down"}}));
  act(ev::RemoveEvent{"e2"});
  EXPECT_TRUE(app.shell.status.starts_with("Event removed locally (Backend sync pending); ")) << app.shell.status;
  // The Event leaves the local list at once, although the back end has not recorded the removal.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"e1"}));
  // A removal left pending reads as offline, even though the same 503 on a plain refresh counts as
  // an answer.
  EXPECT_FALSE(app.account.backend_online);
  EXPECT_TRUE(backend.removed_events("u1").empty());
  auto saved = auth::load_saved_session(session::session_file_path().value()).value();
  EXPECT_EQ(saved->pendingEventRemovals, (std::vector<std::string>{"e2"}));

  // After a restart the pending removal is sent first, together with the next one.
  app::App restarted;
  // app is now a fresh object and the old state sits unused in restarted, so only the saved
  // session can carry the pending removal over.
  std::swap(restarted, app);
  app::start_account_restore(app);
  ASSERT_TRUE(pump([&] { return !app.account.sign_in_rx && !app.account.desktop_sync_rx; }));
  ASSERT_TRUE(app::signed_in(app.account)) << app.shell.status;
  act(ev::RemoveEvent{"e1"});
  // The order shows that the older removal, e2, reached the back end before e1.
  EXPECT_EQ(backend.removed_events("u1"), (std::vector<std::string>{"e2", "e1"}));
  saved = auth::load_saved_session(session::session_file_path().value()).value();
  // Once sent, the removal must leave the session too, or it would be sent again after each
  // restart.
  EXPECT_TRUE(saved->pendingEventRemovals.empty());
  EXPECT_TRUE(listed_ids().empty());
}

TEST_F(EventsJobs, PublicGalleryQrAndBrowser) {
  ASSERT_FALSE(app::set_active_event(app, "e2"));
  act(ev::ShowPublicGalleryQr{});
  EXPECT_EQ(app.uploads.local_share_status, "Public Gallery QR ready");
  ASSERT_TRUE(app.events.public_gallery_qr);
  EXPECT_EQ(app.events.public_gallery_qr->event_id, "e2");
  EXPECT_TRUE(app.events.public_gallery_qr->link.starts_with(backend.origin() + "g/G"));
  // Showing the QR only fetches the link; the browser is opened by the separate action below.
  EXPECT_TRUE(opened.empty());
  act(ev::OpenPublicGallery{});
  EXPECT_EQ(app.uploads.local_share_status, "Opened Public Gallery");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], app.events.public_gallery_qr->link);
  // A link that is not a web link is never handed to the desktop.
  app::apply_public_gallery(app, {"e2", false, std::string("file:///etc/passwd")});
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(app.uploads.local_share_status, "Could not open Public Gallery: Only http and https links can be opened");
  // The QR goes when its Event is no longer listed.
  auto listed = app.account.events;
  // e2 is last in the list and is the Event of the QR, so dropping the last entry makes the QR
  // stale.
  listed.pop_back();
  app_builder::given(app).events(listed);
  app::Frame f;
  app::frame_public_gallery_guard(app, f);
  EXPECT_FALSE(app.events.public_gallery_qr);
  // Back-end failures read "Public Gallery: …"
  listed.push_back(Json{{"id", "zz"}, {"name", "Z"}});
  app_builder::given(app).events(listed);
  // Selected through the form, without activation. zz is listed only in the app and not by the
  // back end, which is why the request ends in a 404.
  app::events_page_form(app).selected_event_id = "zz";
  act(ev::ShowPublicGalleryQr{});
  EXPECT_EQ(app.uploads.local_share_status, "Public Gallery: 404: Event missing");
  // The colour of the line is decided from its text alone, so the wording of a failure matters to
  // this rule.
  EXPECT_TRUE(app::share_status_is_danger(app.uploads.local_share_status));
  EXPECT_FALSE(app::share_status_is_danger("Opened Public Gallery"));
}

TEST_F(EventsJobs, BillingPackagesHistoryAndCheckout) {
  act(ev::Refresh{});  // any running job first
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Packages{}});
  ASSERT_TRUE(pump([&] { return !app.events.billing_rx; }));
  ASSERT_TRUE(app.events.packages) << app.events.billing_status;
  EXPECT_EQ(app.events.packages->packages.size(), 2u);
  // The request time is kept beside the packages; clearing it later is what makes the pages load
  // them again.
  EXPECT_TRUE(app.events.packages_requested_at);

  // The 2 is the page number asked for, and the reply held below must be that page.
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::BillingHistory{2}});
  ASSERT_TRUE(pump([&] { return !app.events.billing_rx; }));
  ASSERT_TRUE(app.events.billing_page) << app.events.billing_status;
  EXPECT_EQ(app.events.billing_page->page, 2u);

  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Checkout{"day"}});
  ASSERT_TRUE(pump([&] { return !app.events.billing_rx; }));
  EXPECT_EQ(app.events.billing_status, "Opened secure payment page in browser");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://pay.example/checkout/day"}));
  // Opening the payment page arms a refresh for when the operator comes back to the window, since
  // the purchase happens outside the app.
  EXPECT_TRUE(app.events.focus_refresh_due);

  // A reply started before another account signed in changes nothing.
  app::BillingMessage stale{app.account.account_epoch - 1, "u1", std::unexpected(std::string("late"))};
  // The user id is still u1, so only the older epoch marks the message as stale. Without that
  // check "late" would replace the status.
  app::apply_billing(app, stale);
  EXPECT_EQ(app.events.billing_status, "Opened secure payment page in browser");
  // Offline: silently refused.
  app_builder::given(app).online(false);
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Packages{}});
  EXPECT_FALSE(app.events.billing_rx);
}

TEST_F(EventsJobs, CleanupFailuresAreLogged) {
  crash_log::init();
  // The outcome is built by hand, so the failure texts are known exactly and no job has to fail.
  app::EventsOutcome out;
  out.events = app.account.events;
  out.cleanup = event_cleanup::EventCleanupReport{{"a failed", "b failed"}, 1, 0, 0};
  out.saved = true;
  // The message carries the current epoch, or it would be ignored, and takes the client out of the
  // account just as a finished job hands it back.
  app::apply_events_sync(app, app::EventsMessage{app.account.account_epoch, "u1", std::move(*app.account.client), out});
  auto rows = app_test::crash_rows(core::app_data_dir().value() / "brivantis.db");
  ASSERT_FALSE(rows.empty());
  // Both failures go into one row, joined by "; " behind the area name.
  EXPECT_EQ(rows.back(), "event-cleanup|a failed; b failed");
  EXPECT_TRUE(app.shell.status.starts_with("Event removed; "));
}

TEST_F(EventsJobs, FocusReturnAfterCheckoutSyncsAndAnAccountSwitchEmptiesBilling) {
  app::Frame f;
  app::frame_account_switch(app, f);  // the signed-in account's first frame
  EXPECT_EQ(app.frame.settings_account, "u1");
  act(ev::Refresh{});
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Packages{}});
  ASSERT_TRUE(pump([&] { return !app.events.billing_rx; }));
  app::start_billing_request(app, app::BillingRequest{app::BillingRequest::Checkout{"day"}});
  ASSERT_TRUE(pump([&] { return !app.events.billing_rx; }));
  ASSERT_TRUE(app.events.focus_refresh_due);
  ASSERT_TRUE(app.events.packages);

  // Focus that never left does not count; a return of focus syncs once.
  app_builder::given(app).window_focused(true);
  // This frame's focus is compared with the window_focused value the app kept from before. Both
  // are true here, so there is no return of focus and the refresh stays due.
  f.input.focused = true;
  app::frame_focus_refresh(app, f);
  EXPECT_TRUE(app.events.focus_refresh_due);
  EXPECT_FALSE(app.account.desktop_sync_rx);
  // Previously unfocused and focused now: this is the change that counts as a return.
  app_builder::given(app).window_focused(false);
  app::frame_focus_refresh(app, f);
  // Cleared as the sync starts, so further focus changes do not sync again until another checkout.
  EXPECT_FALSE(app.events.focus_refresh_due);
  EXPECT_FALSE(app.events.packages_requested_at);  // the pages reload when next shown
  EXPECT_TRUE(app.account.desktop_sync_rx);
  ASSERT_TRUE(pump([&] { return !app.account.desktop_sync_rx; }));
  EXPECT_TRUE(app.account.quota);

  // The same account again changes nothing; another account empties the billing state.
  app::frame_account_switch(app, f);
  EXPECT_TRUE(app.events.packages);
  // The focus sync has already cleared the flag, so it and the status are filled again to give the
  // account switch something to empty. The new id differs from settings_account, still u1, and
  // that difference is what the next frame reacts to.
  app_builder::given(app)
      .status_line(app_builder::Line::Billing, "Opened secure payment page in browser")
      .focus_refresh_due()
      .account_id("u2");
  app::frame_account_switch(app, f);
  EXPECT_EQ(app.frame.settings_account, "u2");
  EXPECT_FALSE(app.events.packages);
  EXPECT_FALSE(app.events.billing_page);
  EXPECT_TRUE(app.events.billing_status.empty());
  EXPECT_FALSE(app.events.focus_refresh_due);
  EXPECT_FALSE(app.account.quota);
  // With no sync time left over, the new account does not count as already synced on the strength
  // of the old one's.
  EXPECT_FALSE(app.account.desktop_sync_at);
}

}  // namespace
