// The template jobs of App: starters' refusals, worker outcomes and what their messages change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "app/jobs_templates.h"
#include "app/steps.h"
#include "app/templates_page.h"
#include "app/workspace_steps.h"
#include "cloud/session.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_templates.h"
#include "headless.h"
#include "platform/window.h"
#include "support/app_builder.h"
#include "template_store_fixture.h"
#include "ui_harness.h"

namespace {

using namespace template_store_fixture;
namespace ts = template_sync;
using Json = nlohmann::json;

// Members are built in declaration order and destroyed in reverse: backend exists before cloud
// binds to it, and app, whose client points at the backend's origin, is gone before the backend
// is. gtest builds a new fixture for each test, so selection, lists and status start afresh.
struct AppTemplates : ::testing::Test {
  StoreFixture store;
  fakes::FakeBackend backend;
  fakes::FakeTemplateCloud cloud{backend};
  app::App app;

  // Gives app both things a cloud start needs, a client and an account. The refusal checks use a
  // separate App that lacks them.
  void SetUp() override {
    app_builder::given(app).client(api::new_client(backend.origin()).value()).signed_in("acct", "Studio");
  }
  // Runs the per-frame template polls until the running job's message is applied (the worker
  // always sends one message; the bound only guards against a hung test).
  app::Frame frame;  // the last frame's window commands stay for the test to read
  // Polls both receivers because a job may come from start_cloud_templates or start_template_work,
  // and template_job_running covers either. The bound is 2000 passes of 5 ms, about 10 s. An
  // ASSERT in a helper returns from the helper alone, so after a hung job the calling test still
  // runs on, already marked as failed.
  void finish_jobs() {
    // A new Frame drops the window commands of an earlier job, so what a test reads afterwards
    // belongs to the job just finished.
    frame = app::Frame{};
    for (int i = 0; i < 2000 && app::template_job_running(app); ++i) {
      app::poll_cloud_templates_rx(app, frame);
      app::poll_template_work_rx(app, frame);
      if (app::template_job_running(app)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app::template_job_running(app));
  }
};

TEST_F(AppTemplates, StartersRefuseWhileAJobRunsOrWithoutAnAccount) {
  // Nothing polls between this start and finish_jobs, so the job counts as running even if its
  // worker is done at once. The refusals below therefore don't depend on timing.
  app::start_template_work(app, app::WorkCreateBlank{"New", 100, 100});
  EXPECT_EQ(app.shell.status, "Working on Template\u2026");
  app::start_cloud_templates(app, app::CloudRefresh{});
  EXPECT_EQ(app.shell.status, "A Template operation is already running");
  EXPECT_TRUE(app.account.client.has_value());  // not taken by the refused start
  // The two starters refuse differently: the cloud one reports the running job, the work one stays
  // silent. A known text in the status line makes that silence visible.
  app::set_status(app, "unchanged");
  app::start_template_work(app, app::WorkCreateBlank{"Second", 100, 100});
  EXPECT_EQ(app.shell.status, "unchanged");
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template created: New");
  // One entry, named New, shows that the refused "Second" was not queued to run later.
  EXPECT_EQ(app.templates.local_templates.size(), 1u);
  EXPECT_TRUE(app.templates.template_editor_open);
  EXPECT_EQ(app.templates.selected_template_id, app.templates.local_templates[0]["id"]);

  // This App starts with neither client nor account, and the preconditions are then met one at a
  // time: first no client, then a client but still no account.
  app::App other;
  app::start_template_work(other, app::WorkDelete{kIdA});
  EXPECT_EQ(other.shell.status, "Account missing");
  app::start_cloud_templates(other, app::CloudRefresh{});
  EXPECT_EQ(other.shell.status, "Connect to the internet before preparing this Event");
  app_builder::given(other).client(api::new_client(backend.origin()).value());
  app::start_cloud_templates(other, app::CloudRefresh{});
  EXPECT_FALSE(other.account.client.has_value());  // a client without an account is discarded
}

TEST_F(AppTemplates, WorkSelectionsAndFailures) {
  store.put(kIdA, doc_named(kIdA, "A"));
  // Selecting the Template first lets the two jobs be told apart: the export must leave the
  // selection, the deletion must clear it.
  app_builder::given(app).selected_template(kIdA);
  app::start_template_work(app, app::WorkExport{kIdA, store.data.path() / "a.divuvaruve-template"});
  finish_jobs();
  // The rest of the message is left unchecked, as the target path lies in the store's own data
  // folder and differs between runs.
  EXPECT_TRUE(app.shell.status.starts_with("Template archive exported to "));
  EXPECT_EQ(app.templates.selected_template_id, kIdA);  // export leaves the selection
  app::start_template_work(app, app::WorkDelete{kIdA});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template deleted locally; Cloud deletion queued");
  EXPECT_TRUE(app.templates.selected_template_id.empty());
  EXPECT_FALSE(app.templates.template_editor_open);
  // The same id again: the first deletion has already removed the entry, so this run takes the
  // failure path, where the worker's error follows a fixed prefix.
  app::start_template_work(app, app::WorkDelete{kIdA});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Template operation failed: Invalid Template list");
}

TEST_F(AppTemplates, CloudRequestsReportAndRefreshTheLists) {
  // The listed width of 100 differs on purpose from the 600 expected after the download, so the
  // merged list shows which side supplied the value.
  cloud.put(Json{{"id", kIdB}, {"name", "b"}, {"updatedAt", "v1"}, {"width", 100}},
            as_text(package_bytes(doc_named(kIdB, "b"))));
  app::start_cloud_templates(app, app::CloudUploadPending{});
  EXPECT_EQ(app.shell.status, "Preparing Templates\u2026");
  EXPECT_FALSE(app.account.client.has_value());  // moved into the job
  finish_jobs();
  EXPECT_EQ(app.shell.status, "0 pending Template change(s) uploaded");
  EXPECT_TRUE(app.account.client.has_value());
  // Even with nothing to upload the job goes on to fetch the Cloud list, and its message brings
  // back the client along with the entries.
  EXPECT_EQ(app.templates.cloud_templates.size(), 1u);
  EXPECT_TRUE(app.account.backend_online);

  store.put(kIdA, doc_named(kIdA, "A"));
  store.put(kIdC, doc_named(kIdC, "C"));
  // The marker makes kIdC the one pending upload. kIdA has neither a marker nor a Cloud entry, so
  // it is not uploaded, and it isn't removed either. With kIdB missing locally the sync counts 1
  // up, 1 down and 0 removed.
  write_raw(ts::pending_marker_path(store.folder(), kIdC), "pending");
  app::start_cloud_templates(app, app::CloudSyncAll{});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Templates synced: 1 uploaded, 1 downloaded, 0 removed");

  // The combined list: local dimensions win, local-only entries join, sorted by name.
  auto merged = app::merge_template_dimensions(app);
  std::vector<std::string> names;
  for (const auto& e : merged) names.push_back(e.value("name", ""));
  // This order needs a comparison that ignores case. By character code 'C' (67) comes before 'b'
  // (98), which would give A, C, b.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "C"}));
  EXPECT_EQ(merged[1]["width"], 600);

  // A list fetch failing after a successful step reports the fetch error.
  backend.fault("GET", "/api/desktop/templates", fakes::Fault::status(503, {{"error", "down"}}));
  // The fault covers the GET of the list alone, so the upload step passes and the job fails in the
  // fetch that follows it.
  app::start_cloud_templates(app, app::CloudUploadPending{});
  finish_jobs();
  EXPECT_EQ(app.shell.status, api::api_error_display(api::ApiError::Http{503, "down"}));
  // The client comes back from a failed job too. If it were lost there, the next cloud start would
  // be refused for want of a connection.
  EXPECT_TRUE(app.account.client.has_value());
}

// "Download Template to edit": the editor view stays open through the download and opens the
// session on the package that arrived.
TEST_F(AppTemplates, ADownloadedTemplateOpensInTheEditor) {
  cloud.put(Json{{"id", kIdB}, {"name", "b"}, {"updatedAt", "v1"}}, as_text(package_bytes(doc_named(kIdB, "b"))));
  // The entry is known from the Cloud but has no local package yet, so the editor view can open
  // while there is nothing to build a session from.
  app::open_template_from_entry(app, Json{{"id", kIdB}, {"name", "b"}});
  app::start_cloud_templates(app, app::CloudDownload{{kIdB}});
  finish_jobs();
  EXPECT_TRUE(app.templates.template_editor_open);
  // Applying the job's message does not create the session. That happens when the page is next
  // drawn, which is why a frame is run below.
  EXPECT_FALSE(app.templates.editor.has_value());

  ui_test::Harness h{ImVec2(1000, 860)};
  platform::set_headless_textures(true);
  h.frame([&] { ui_test::in_window([&] { app::draw_templates_page(app); }); });
  // Switched back before the first ASSERT: a failing ASSERT leaves the test at once, and the
  // setting would then stay on for the tests that follow.
  platform::set_headless_textures(false);
  ASSERT_TRUE(app.templates.editor.has_value());
  EXPECT_EQ(app.templates.editor->template_id, kIdB);
  EXPECT_FALSE(app.templates.editor->assets.empty());
}

TEST_F(AppTemplates, SelectionFollowsMergesAndDeletions) {
  // The selected entry points to kIdB through mergedIntoId. The refresh must follow that link and
  // take the name from the target's entry, not keep "Old".
  cloud.put(Json{{"id", kIdA}, {"name", "Old"}, {"updatedAt", "v1"}, {"mergedIntoId", kIdB}});
  cloud.put(Json{{"id", kIdB}, {"name", "Merged target"}, {"updatedAt", "v1"}});
  app_builder::given(app).selected_template(kIdA);
  app::start_cloud_templates(app, app::CloudRefresh{});
  EXPECT_EQ(app.shell.status, "Loading Cloud Templates\u2026");
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Cloud Templates updated");
  EXPECT_EQ(app.templates.selected_template_id, kIdB);
  EXPECT_EQ(app.templates.selected_template_name, "Merged target");
  // The same id is stored again, now marked as deleted. There is no further entry to follow, so
  // the selection ends up empty.
  cloud.put(Json{{"id", kIdB}, {"name", "Merged target"}, {"updatedAt", "v2"}, {"deleted", true}});
  app::start_cloud_templates(app, app::CloudRefresh{});
  finish_jobs();
  EXPECT_TRUE(app.templates.selected_template_id.empty());
  // Neither entry may be shown any more: kIdA is merged into another and kIdB is deleted.
  EXPECT_EQ(app::skip_deleted_templates(app.templates.cloud_templates).size(), 0u);
}

TEST_F(AppTemplates, PrepareEventLaunchesTheBoothOnlyForTheActiveEvent) {
  cloud.put(Json{{"id", kIdA}, {"name", "A"}, {"updatedAt", "v1"}}, as_text(package_bytes(doc_named(kIdA, "A"))));
  // One enabled mode with one Template id, which gives the "1 mode(s), 1 Template(s)" of the
  // status.
  Json event = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA}}}}};
  // The seeded entry does not exist in the Cloud, so a list fetched by mistake would replace it.
  // The active Event differs from the one prepared, so the first run must prepare without opening
  // the booth.
  app_builder::given(app).cloud_templates({Json{{"id", "kept"}, {"name", "kept"}}}).active_event("ev-other");
  app::start_cloud_templates(app, app::CloudPrepareEvent{event});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "Event ev-1 prepared: 1 mode(s), 1 Template(s)");
  EXPECT_EQ(app.templates.cloud_templates.size(), 1u);           // the list copied at the start, not fetched
  EXPECT_EQ(backend.count("GET", "/api/desktop/templates"), 1);  // only the fetch by ids
  EXPECT_NE(app.shell.page_id, "booth");
  app_builder::given(app).active_event("ev-1");
  app::start_cloud_templates(app, app::CloudPrepareEvent{event});
  finish_jobs();
  EXPECT_EQ(app.shell.page_id, "booth");
  // ASSERT rather than EXPECT here and below, because the lines after these dereference the
  // pointer-like values and index the list.
  ASSERT_TRUE(app.templates.prepared_event);
  EXPECT_EQ(app.templates.prepared_event->photo_template_ids, std::vector<std::string>{kIdA});
  ASSERT_TRUE(app.booth.session);
  EXPECT_EQ(app.booth.session->config.event_id, "ev-1");
  ASSERT_EQ(app.booth.local_templates.size(), 1u);
  EXPECT_TRUE(app.booth.local_templates[0].document.has_value());

  // The photo mode is enabled but names no Templates. That leaves no mode ready, and the job
  // reports this instead of a preparation with zero modes.
  Json no_mode = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"photo"}}}}};
  app::start_cloud_templates(app, app::CloudPrepareEvent{no_mode});
  finish_jobs();
  EXPECT_EQ(app.shell.status, "No Booth mode is ready for this Event");
}

// The launch once the Event is prepared enters the booth as the direct launch does: the Event saved
// as the desktop's active one (and the launch going on when that fails), the History read afresh, the
// operator lock back on and, in kiosk mode, the kiosk window commands.
TEST_F(AppTemplates, PreparedLaunchSavesTheEventLocksTheBoothAndEngagesTheKiosk) {
  using platform::ViewportCommand;
  cloud.put(Json{{"id", kIdA}, {"name", "A"}, {"updatedAt", "v1"}}, as_text(package_bytes(doc_named(kIdA, "A"))));
  const Json event = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {kIdA}}}}};
  app_builder::given(app).events({event});
  // One launch and its expected result. The text in what is added to each check in the loop, since
  // a line number alone would not tell which case failed.
  struct Case {
    const char* what;
    bool session_saved, kiosk, hide_cursor;
    std::string status;
    std::vector<ViewportCommand> commands;
  };
  const Case cases[] = {
      {"kiosk, pointer hidden",
       true,
       true,
       true,
       "Event ev-1 prepared: 1 mode(s), 1 Template(s)",
       {ViewportCommand::fullscreen(true), ViewportCommand::decorations(false),
        ViewportCommand::cursor_visible(false)}},
      {"no saved session: the launch goes on",
       false,
       true,
       false,
       "Booth ready, but the active Event was not saved: Account session missing",
       {ViewportCommand::fullscreen(true), ViewportCommand::decorations(false), ViewportCommand::cursor_visible(true)}},
      {"kiosk off", true, false, false, "Event ev-1 prepared: 1 mode(s), 1 Template(s)", {}},
  };
  const auto path = session::session_file_path().value();
  // The cases share one app and one session file, so each sets up all it depends on; the last,
  // without kiosk, runs after two that switched the kiosk on.
  for (const Case& c : cases) {
    if (c.session_saved) {
      session::AccountSession saved;
      saved.origin = backend.origin();
      saved.userId = "acct";
      saved.accountName = "Studio";
      saved.cookie = "session=1";
      saved.deviceToken = "device";
      saved.cachedEvents = {event};
      ASSERT_TRUE(session::save_session(path, saved)) << c.what;
    } else {
      // Removes the file written by the case before. With it still there the active Event could be
      // saved and the warning would not appear.
      ASSERT_TRUE(session::delete_session(path)) << c.what;
    }
    // Starts away from the booth with an old History result selected, so the checks on page and
    // selection can't pass on what the previous case left behind.
    app_builder::given(app)
        .kiosk_settings([&](auto& k) {
          k.enabled = c.kiosk;
          k.hideCursorOnLaunch = c.hide_cursor;
        })
        .back_from_kiosk_booth()
        .on_page("events")
        .active_event("ev-1")
        .history_selected("old-result");
    // Read before the launch, because the check is that the number changes, not which value it
    // takes.
    const auto generation = app.events.history_generation;

    app::start_cloud_templates(app, app::CloudPrepareEvent{event});
    finish_jobs();
    EXPECT_EQ(app.shell.page_id, "booth") << c.what;
    EXPECT_EQ(app.shell.status, c.status) << c.what;
    EXPECT_FALSE(app.workspace.kiosk.operator_unlocked) << c.what;
    EXPECT_FALSE(app.workspace.mode_chooser_shown) << c.what;
    // The two flags are opposites after a launch: kiosk on gives true and false, kiosk off gives
    // false and true.
    EXPECT_EQ(app.workspace.kiosk.window_flag, c.kiosk) << c.what;
    EXPECT_EQ(app.workspace.kiosk.exit_flag, !c.kiosk) << c.what;
    // The order counts as well as the content. finish_jobs emptied the frame first, so these
    // commands come from this launch alone.
    EXPECT_EQ(frame.commands, c.commands) << c.what;
    EXPECT_TRUE(app.events.history_selected_id.empty()) << c.what;
    EXPECT_NE(app.events.history_generation, generation) << c.what;
    if (c.session_saved) {
      EXPECT_EQ(session::load_session(path).value()->activeEventId, "ev-1") << c.what;
    }
  }

  // In preview mode no window command goes out.
  app_builder::given(app).preview().kiosk_settings([](auto& k) { k.enabled = true; });
  // The kiosk setting is on here, so an empty command list is due to preview mode and not to the
  // kiosk-off state of the last case.
  app::Frame preview;
  app::enter_booth(app, preview);
  EXPECT_TRUE(preview.commands.empty());
}

TEST_F(AppTemplates, ConflictSelectsTheCopy) {
  store.put(kIdA, doc_named(kIdA, "Mine"));
  // Marks the local edit as pending, so the sync tries to upload it and meets the newer Cloud
  // version.
  write_raw(ts::pending_marker_path(store.folder(), kIdA), "pending");
  cloud.put(Json{{"id", kIdA}, {"name", "Theirs"}, {"updatedAt", "v2"}},
            as_text(package_bytes(doc_named(kIdA, "Theirs"))));
  // The refusal is in the body, accepted being false, while the HTTP status is 200. The job must
  // treat it as a conflict and not as a failed request.
  cloud.on_upload([](const std::string& id, const std::string&) {
    return fakes::FakeReply::json(200, Json{{"accepted", false}, {"template", {{"id", id}, {"updatedAt", "v2"}}}});
  });
  app::start_cloud_templates(app, app::CloudSyncAll{});
  finish_jobs();
  EXPECT_TRUE(
      app.shell.status.starts_with(std::string("Cloud Template ") + kIdA + " changed. Your edits are saved in "));
  // The edits live on in a copy with an id of its own, and the selection moves to that copy.
  EXPECT_NE(app.templates.selected_template_id, kIdA);
  // "Mine Conflict " has 14 characters (4 + 1 + 8 + 1). Whatever follows it in the name is not
  // compared.
  EXPECT_EQ(app.templates.selected_template_name.substr(0, 14), "Mine Conflict ");
  EXPECT_TRUE(app.account.client.has_value());
}

// A suite name of its own, because gtest does not allow TEST and TEST_F to share one.
TEST(AppTemplateLists, MergeAndSkipRules) {
  // The leading space must not decide the order: a space (32) sorts before 'A' (65), yet a1 is
  // expected first.
  std::vector<Json> cloud = {Json{{"id", "b1"}, {"name", " b"}, {"width", 10}}};
  std::vector<Json> local = {Json{{"id", "a1"}, {"name", "A"}, {"width", 1}},
                             Json{{"id", "b1"}, {"name", "b"}, {"width", 600}, {"height", 400}}};
  auto merged = app::merge_template_dimensions(cloud, local);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0]["id"], "a1");
  EXPECT_EQ(merged[1]["width"], 600);
  // On a non-const value operator[] adds a missing key as null, so this check accepts a null
  // shotCount and an absent one alike.
  EXPECT_TRUE(merged[1]["shotCount"].is_null());
  // Without local entries the Cloud list comes back unchanged, the space in the name included.
  EXPECT_EQ(app::merge_template_dimensions(cloud, {}), cloud);
  std::vector<Json> list = {Json{{"id", "x"}, {"deleted", true}}, Json{{"id", "y"}, {"mergedIntoId", ""}},
                            Json{{"id", "z"}, {"mergedIntoId", nullptr}}};
  auto shown = app::skip_deleted_templates(list);
  ASSERT_EQ(shown.size(), 1u);
  // An explicit null in mergedIntoId means not merged, so z stays, while x goes for its deleted
  // flag.
  EXPECT_EQ(shown[0]["id"], "z");
}

}  // namespace
