// The upload steps of App: the restart rule and its run, the messages' texts, the local share start.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app.h"
#include "app/jobs_uploads.h"
#include "app/steps.h"
#include "app/upload_page.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "upload_test_support.h"

namespace {

using namespace std::chrono_literals;
using app::UploadAccountView;
using Json = nlohmann::json;
using upload_queue::UploadJob;
using upload_queue::UploadQueue;

// Makes a job for account u1 and Event e1 together with its two small files on disk, but does not
// queue it. The checks inside are EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value.
UploadJob queued_photo(const std::string& id, const std::string& status = "pending") {
  auto folder = core::results_dir().value() / "u1" / "e1" / id;
  std::filesystem::create_directories(folder);
  UploadJob job;
  job.id = id;
  job.event_id = "e1";
  job.template_id = "tpl1";
  // The suffix depends only on the id's length: "next" has 4 characters and gives 10004, and
  // "gone" gives the same. Tell jobs apart by id, not by print_id.
  job.print_id = "img_1700000000000" + std::to_string(10000 + id.size());
  // Pads the id and cuts the result to 21 characters, so the code has that length for any id:
  // "next" becomes "nextSHARECODEabcdefgh", 4 + 9 + 8.
  job.share_code = (id + "SHARECODEabcdefghijklmnop").substr(0, 21);
  job.result_path = folder / "result.png";
  job.original_paths = {folder / "original-1.jpg"};
  EXPECT_TRUE(fsutil::write_file_atomic(job.result_path, "png"));
  EXPECT_TRUE(fsutil::write_file_atomic(job.original_paths[0], "jpg"));
  job.status = status;
  return job;
}

// The pick is the first pending job in queue order that is not the held one. With b held it moves
// on to c, and once c is completed nothing is left, even though b is still pending.
TEST(UploadApp, PickPendingSkipsTheHeldResult) {
  UploadQueue q;
  for (auto [id, status] : {std::pair{"a", "failed"}, {"b", "pending"}, {"c", "pending"}}) {
    UploadJob j;
    j.id = id;
    j.status = status;
    q.jobs.push_back(j);
  }
  EXPECT_EQ(app::pick_pending_upload(q, std::nullopt), std::optional<std::string>("b"));
  EXPECT_EQ(app::pick_pending_upload(q, std::string("b")), std::optional<std::string>("c"));
  q.jobs[2].status = "completed";
  EXPECT_EQ(app::pick_pending_upload(q, std::string("b")), std::nullopt);
}

// The held id is what keeps the upload run away from a Result that may still change. It comes from
// the session and disappears once the Result is final.
TEST(UploadApp, TheBoothSessionsResultIsHeldUntilItIsFinal) {
  app::App app;
  EXPECT_FALSE(app::upload_account_view(app).held_result_job_id);  // no session
  // Without a job id, the name of the folder holding result.png serves as the id: img_17.
  app_builder::given(app).session_on_result("/r/u1/e1/img_17/result.png");
  EXPECT_EQ(app::upload_account_view(app).held_result_job_id, std::optional<std::string>("img_17"));
  // A job id names the Result before its folder does.
  test_support::TempDir dir;
  const std::filesystem::path card = dir.path() / "img_18" / "result.png";
  std::filesystem::create_directories(card.parent_path());
  std::ofstream(card) << "png";
  const std::string job = "00000000-0000-4000-8000-000000000004";
  app_builder::given(app).no_session().session_on_result(card, "t-1", guest::BoothMode::Horoscope, job);
  // The session has both a job id and a folder called img_18, and the job id wins.
  EXPECT_EQ(app::upload_account_view(app).held_result_job_id, std::optional<std::string>(job));
  app_builder::given(app).result_final();
  EXPECT_FALSE(app::upload_account_view(app).held_result_job_id);
}

// Both the upload run and a mode's export that adds to the queue document (the tethered studio's)
// change that document: while the export's job runs, the run does not start and the page's actions wait.
TEST(UploadApp, AModesQueueWritingJobHoldsTheRunAndThePageActionsBack) {
  app::App app;
  EXPECT_FALSE(app::upload_account_view(app).export_busy);
  EXPECT_TRUE(app::upload_actions_allowed(app));
  // Opens the export slot as a running job would. Nothing is ever sent: holding the returned end
  // in export_tx is enough for the slot to count as busy.
  auto export_tx = app::refill(app.studio.export_rx);
  EXPECT_TRUE(app::upload_account_view(app).export_busy);
  EXPECT_FALSE(app::upload_actions_allowed(app));
}

// Goes through the three ways a run can end: success, an error answer, and a channel closed
// without an answer. Each sets its own status text and clears different state.
TEST(UploadApp, RunMessagesSetTheUploadStatus) {
  app::UploadsArea area;
  app::FrameState state;
  state.upload_progress = std::make_shared<std::atomic<int>>(40);
  state.upload_recovery_account = "u1";
  app::apply_upload_run(area, state, std::monostate{});
  EXPECT_EQ(area.upload_status, "Result uploaded");
  EXPECT_FALSE(state.upload_progress);
  // Success drops the progress but keeps the recovery account, so recovery is not repeated for u1
  // at the next start.
  EXPECT_TRUE(state.upload_recovery_account);
  app::apply_upload_run(area, state, std::unexpected(std::string("503: busy")));
  EXPECT_EQ(area.upload_status, "Upload needs attention: 503: busy");
  // An error forgets the recovery account, so the next start goes through recovery again.
  EXPECT_FALSE(state.upload_recovery_account);
  std::optional<app::Instant> heartbeat_at = app::Clock::now();
  app::apply_upload_run_closed(area, state, heartbeat_at);
  EXPECT_EQ(area.upload_status, "Upload worker stopped. Check Upload Queue to retry.");
  // With the time of the last look cleared, the next upload_restart does not have to wait out the
  // 5 seconds.
  EXPECT_FALSE(heartbeat_at);
}

// The refusals are tested in the order they are checked: preview mode, then the account, then the
// Event. Each step removes the cause of the previous refusal and so reaches the next.
TEST(UploadApp, LocalShareRefusals) {
  test_support::TempDataDir data;
  app::UploadsArea area;
  UploadAccountView view;
  view.preview_mode = true;
  app::start_local_share(area, view);
  EXPECT_EQ(area.local_share_status, "Preview mode cannot start a local share");
  view.preview_mode = false;
  app::start_local_share(area, view);
  EXPECT_EQ(area.local_share_status, "Sign in before sharing");
  view.account_id = "u1";
  // Event e1 is in the list, but its name is the number 5 and not a string, so selecting it is
  // refused just like e9, which is not in the list at all.
  view.events = {Json{{"id", "e1"}, {"name", 5}}, Json{{"id", "e2"}, {"name", "Gala"}}};
  view.selected_event_id = "e1";
  app::start_local_share(area, view);
  EXPECT_EQ(area.local_share_status, "Select an Event before sharing");
  view.selected_event_id = "e9";
  app::start_local_share(area, view);
  EXPECT_EQ(area.local_share_status, "Select an Event before sharing");
  EXPECT_FALSE(area.local_share);
  // Stopping when no share was started is allowed: it still sets the text and marks the QR picture
  // for renewal.
  app::stop_local_share(area);
  EXPECT_EQ(area.local_share_status, "Local Wi-Fi share stopped");
  EXPECT_TRUE(area.local_share_qr_dirty);
}

// Runs a real worker against the fake backend. Three jobs cover three rules: one left in
// "uploading", one whose Event was removed, and one ready to go.
TEST(UploadApp, RestartRuleRecoversOnceDropsRemovedEventsAndRunsThePendingJob) {
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeUploads uploads{backend};
  api::ApiClient client = upload_test::signed_in_client(backend);

  auto data_dir = core::app_data_dir().value();
  UploadJob removed = queued_photo("gone");
  // Only the job's Event id is changed. Its files stay in the e1 folder where queued_photo put
  // them.
  removed.event_id = "e-removed";
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    q.jobs = {queued_photo("stuck", "uploading"), removed, queued_photo("next")};
    return true;
  }));

  app::UploadsArea area;
  app::FrameState state;
  app::Frame frame;
  UploadAccountView view;
  view.backend_online = true;
  view.account_id = "u1";
  view.session = api::session_from_client(client, "u1", "Booth u1");
  view.removed_event_ids = std::vector<std::string>{"e-removed"};
  ASSERT_TRUE(view.session);

  // Empty at first, so the first call looks at the queue at once. The call stores the time of its
  // look here, and later calls measure from it.
  std::optional<app::Instant> heartbeat_at;
  app::upload_restart(area, state, heartbeat_at, frame, view);
  ASSERT_TRUE(area.upload_run_rx);
  EXPECT_EQ(area.upload_status, "Uploading Result…");
  EXPECT_EQ(state.upload_recovery_account, std::optional<std::string>("u1"));
  ASSERT_TRUE(state.upload_progress);
  // Keeps a second reference to the counter, because apply_upload_run clears the one in state
  // before the final value is checked.
  auto progress = state.upload_progress;

  // A second call within 5 seconds, or while the run goes on, starts nothing.
  app::upload_restart(area, state, heartbeat_at, frame, view);

  // A worker that never answers fails the test after 60 seconds instead of hanging it. The last
  // loop uses the same deadline.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  bool applied = false;
  while (!applied && std::chrono::steady_clock::now() < deadline) {
    // The worker's answer is only picked up here, on the test's thread, so area and state are
    // changed by this thread and not by the worker.
    applied = app::poll_slot(area.upload_run_rx,
                             [&](app::WorkerResult<std::monostate> r) { app::apply_upload_run(area, state, r); });
    if (!applied) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(applied);
  EXPECT_EQ(area.upload_status, "Result uploaded");
  auto q = upload_queue::load_queue(data_dir, "u1").value();
  // Three jobs became two: "gone" was dropped with its Event, "stuck" was turned to failed and not
  // sent, and "next" was uploaded.
  ASSERT_EQ(q.jobs.size(), 2u);
  EXPECT_EQ(q.jobs[0].id, "stuck");
  EXPECT_EQ(q.jobs[0].status, "failed");
  EXPECT_EQ(q.jobs[1].id, "next");
  EXPECT_EQ(q.jobs[1].status, "completed");
  EXPECT_EQ(progress->load(), 95);  // the one-request upload with originals reports 95 before it is sent

  // A job queued less than 5 seconds after the last look waits for the next one, and the frame
  // asks the window back for it: an idle window draws no frame by itself.
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    q.jobs.push_back(queued_photo("later"));
    return true;
  }));
  ASSERT_TRUE(heartbeat_at);
  app::Frame soon;
  // Times are set by hand, counted from the last look: 2 of the 5 seconds have passed, so the
  // frame must ask to be drawn again in 3.
  soon.now = *heartbeat_at + 2s;
  app::upload_restart(area, state, heartbeat_at, soon, view);
  EXPECT_FALSE(area.upload_run_rx);
  ASSERT_TRUE(soon.repaint_after);
  EXPECT_EQ(*soon.repaint_after, 3s);
  app::Frame due;
  // Lands exactly 5 seconds after the last look, which shows that the limit itself already counts
  // as due.
  due.now = soon.now + *soon.repaint_after;
  app::upload_restart(area, state, heartbeat_at, due, view);
  EXPECT_TRUE(area.upload_run_rx);
  // Waits for the second run to finish before the test returns, since the worker still uses the
  // fake backend and the temporary data folder.
  while (area.upload_run_rx && std::chrono::steady_clock::now() < deadline) {
    app::poll_slot(area.upload_run_rx,
                   [&](app::WorkerResult<std::monostate> r) { app::apply_upload_run(area, state, r); });
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

#include "app/upload_page.h"

namespace {

// One job of each status and a second completed one, so every counter and filter has a known
// answer among six.
TEST(UploadPage, FilterCountersAndPages) {
  std::vector<UploadJob> jobs;
  for (const char* s : {"pending", "uploading", "failed", "blocked", "completed", "completed"}) {
    UploadJob j;
    j.id = std::string("j") + std::to_string(jobs.size());
    j.status = s;
    jobs.push_back(j);
  }
  // Waiting covers both pending and uploading.
  EXPECT_EQ(app::count_waiting_uploads(jobs), 2u);
  EXPECT_EQ(app::count_failed_uploads(jobs), 1u);  // the tile counts failed jobs only
  EXPECT_EQ(app::count_completed_uploads(jobs), 2u);
  EXPECT_EQ(app::filter_uploads_by_status(jobs, "attention").size(), 2u);  // failed and blocked
  EXPECT_EQ(app::filter_uploads_by_status(jobs, "done").size(), 2u);
  EXPECT_EQ(app::filter_uploads_by_status(jobs, "all").size(), 6u);
  // Filter names are case-sensitive, and an unknown one such as "Done" shows the whole list
  // instead of nothing.
  EXPECT_EQ(app::filter_uploads_by_status(jobs, "Done").size(), 6u);
  // A page holds 24 jobs: 24 fit on one and the 25th opens a second. An empty list still has one
  // page, so "page 1 of 1" stays valid.
  EXPECT_EQ(app::upload_page_count(0), 1u);
  EXPECT_EQ(app::upload_page_count(24), 1u);
  EXPECT_EQ(app::upload_page_count(25), 2u);
  // Page numbers start at 1, so 0 is raised to 1, and 5 of 2 is lowered to 2.
  EXPECT_EQ(app::clamp_upload_page(0, 2), 1u);
  EXPECT_EQ(app::clamp_upload_page(5, 2), 2u);
  EXPECT_EQ(app::clamp_upload_page(2, 2), 2u);
}

}  // namespace

#include "headless.h"
#include "queue_look_wait.h"
#include "ui/widgets.h"

namespace {

// The Upload page as the workspace draws it, in this frame, once the look under way has ended.
void draw_upload(app::App& app) {
  // The page reads the queue in the background. Waiting here first makes the drawing below use a
  // finished look, but a look started by this very draw is shown by the next one at the earliest.
  // That is why tests draw twice.
  queue_look_wait::settle(app.uploads.page_look);
  app::Frame f;
  app::draw_upload_page(app, f);
}

// Fixes the window's place and size, so the recorded button positions are valid mouse targets.
void draw_upload_in_window(app::App& app) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 860));
  ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
  draw_upload(app);
  ImGui::End();
}

// Uses 25 jobs to get a second page, and makes only the last one failed, so that the retry has a
// single target.
TEST(UploadPage, PagerAndRetryOnTheStoredQueue) {
  test_support::TempDataDir data;
  auto data_dir = core::app_data_dir().value();
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    for (int i = 0; i < 25; ++i) {
      UploadJob j;
      j.id = "job" + std::to_string(i);
      j.print_id = j.id;  // the card's title
      j.status = i == 24 ? "failed" : "completed";
      q.jobs.push_back(j);
    }
    return true;
  }));
  headless::Gui gui;
  app::App app;
  app_builder::given(app).signed_in("u1", "Studio");
  probe_log::set_recording(true);
  // Clears the log before drawing, so each find answers for the newest frame only.
  auto frame = [&] {
    probe_log::clear();
    gui.frame([&] { draw_upload_in_window(app); });
  };
  frame();  // starts the first look
  frame();
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Pill, "PAGE 1 / 2"));
  // Asks for page 5 of 2. Drawing lowers it to 2 and writes that back to the page state, where
  // job24 is the only card left after the first 24.
  app_builder::given(app).upload_list(5, "all");
  frame();
  EXPECT_EQ(app.uploads.upload_page, 2u);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "job24"));
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Label, "job0"));

  // A job the worker queues meanwhile survives the page's save.
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    UploadJob j;
    j.id = "late";
    q.jobs.push_back(j);
    return true;
  }));
  // The page number is still 2, but this filter leaves one job and so one page. The Retry button
  // is found only if the number is lowered again.
  app_builder::given(app).upload_list(app.uploads.upload_page, "attention");
  frame();
  const auto* retry = probe_log::find(ui::probe::Item::Kind::Button, "Retry upload");
  ASSERT_TRUE(retry);
  // The centre is worked out before the next frame, which clears the log that retry points into.
  ImVec2 at((retry->min.x + retry->max.x) / 2, (retry->min.y + retry->max.y) / 2);
  gui.mouse_move(at);
  frame();
  gui.mouse_button(0, true);
  frame();
  gui.mouse_button(0, false);
  frame();
  probe_log::set_recording(false);
  EXPECT_EQ(app.uploads.upload_status, "Upload Queue updated");
  auto q = upload_queue::load_queue(data_dir, "u1").value();
  // The 25 original jobs and "late": saving the retry did not write back an older list.
  ASSERT_EQ(q.jobs.size(), 26u);
  EXPECT_EQ(q.jobs[24].status, "pending");
  EXPECT_EQ(q.jobs[25].id, "late");
}

}  // namespace

#include "ui_harness.h"

namespace {

// Loads the queue from the store on each call, so the comparisons are about what was saved, not
// about the copy the page shows.
std::vector<std::pair<std::string, std::string>> stored_jobs(const std::filesystem::path& data_dir) {
  std::vector<std::pair<std::string, std::string>> out;
  const UploadQueue queue = upload_queue::load_queue(data_dir, "u1").value();
  for (const auto& j : queue.jobs) out.emplace_back(j.id, j.status);
  return out;
}

// Clicks through the page on one stored queue. The steps build on each other: each expected list
// starts from what the previous click left behind.
TEST(UploadPage, ChipsRemoveAfterConfirmationAndRetryFailed) {
  test_support::TempDataDir data;
  auto data_dir = core::app_data_dir().value();
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    for (const char* s : {"completed", "failed", "blocked", "pending", "failed"}) {
      UploadJob j;
      // Ids follow the order of the statuses: job0 completed, job1 failed, job2 blocked, job3
      // pending, job4 failed.
      j.id = "job" + std::to_string(q.jobs.size());
      j.print_id = j.id;  // the card's title
      j.status = s;
      q.jobs.push_back(j);
    }
    return true;
  }));
  ui_test::Harness h(ImVec2(1000, 1400));
  app::App app;
  app_builder::given(app).account_id("u1");
  auto draw = [&] { ui_test::in_window([&] { draw_upload(app); }); };
  using ui_test::Kind;
  using Jobs = std::vector<std::pair<std::string, std::string>>;

  ASSERT_TRUE(h.click(Kind::Button, "Needs attention", draw));
  EXPECT_EQ(app.uploads.upload_filter, "attention");
  // The click changes the filter, and this further frame draws the cards with it.
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "job1"));
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "job2"));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "job0"));

  // "Remove failed upload" (job1's, the first card) only asks; the queue changes with "Confirm
  // Remove", and a job the worker queued meanwhile survives.
  ASSERT_TRUE(h.click(Kind::Button, "Remove failed upload", draw));
  // The first click only stores the id of the job in question. Five stored jobs below show that
  // nothing was removed yet.
  EXPECT_EQ(app.uploads.upload_remove_confirm, "job1");
  EXPECT_EQ(stored_jobs(data_dir).size(), 5u);
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    UploadJob j;
    j.id = "late";
    q.jobs.push_back(j);
    return true;
  }));
  ASSERT_TRUE(h.click(Kind::Button, "Confirm Remove", draw));
  EXPECT_FALSE(app.uploads.upload_remove_confirm);
  EXPECT_EQ(app.uploads.upload_status, "Upload Queue updated");
  EXPECT_EQ(
      stored_jobs(data_dir),
      (Jobs{{"job0", "completed"}, {"job2", "blocked"}, {"job3", "pending"}, {"job4", "failed"}, {"late", "pending"}}));

  // A blocked job stays in the queue, so its card offers no removal: only job4's (failed) does.
  h.frame(draw);
  // Counted over all the drawn items, because finding one button would not rule out a second on
  // the blocked card.
  EXPECT_EQ(std::count_if(
                probe_log::items().begin(), probe_log::items().end(),
                [](const probe_log::Item& i) { return i.kind == Kind::Button && i.text == "Remove failed upload"; }),
            1);

  // Retry All touches failed jobs only: job4 turns to pending while the blocked job2 stays as it
  // was.
  ASSERT_TRUE(h.click(Kind::Button, "Retry All", draw));
  EXPECT_EQ(
      stored_jobs(data_dir),
      (Jobs{
          {"job0", "completed"}, {"job2", "blocked"}, {"job3", "pending"}, {"job4", "pending"}, {"late", "pending"}}));
  h.frame(draw);
  // With nothing to retry the button is still drawn, only disabled, so it can be found and asked
  // for its state.
  EXPECT_FALSE(ui_test::find(Kind::Button, "Retry All")->enabled);  // none failed now

  ASSERT_TRUE(h.click(Kind::Button, "Uploaded", draw));
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "job0"));
  EXPECT_FALSE(ui_test::drawn(Kind::Label, "job3"));

  // In preview mode nothing can be retried or removed.
  ASSERT_TRUE(h.click(Kind::Button, "All uploads", draw));
  app_builder::given(app).preview(true);
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(Kind::Label, "job3"));
  // The pending job's card is on the screen, so the missing button comes from preview mode and not
  // from an empty list.
  EXPECT_FALSE(ui_test::drawn(Kind::Button, "Cancel queued upload"));
}

}  // namespace

#include "app/upload_page.h"

namespace {

// A Result queued by another writer between the page's read and its action stays: the page changes
// only the job it names.
TEST(UploadPage, AResultQueuedMeanwhileSurvivesARetry) {
  test_support::TempDataDir data;
  auto data_dir = core::app_data_dir().value();
  UploadJob failed = queued_photo("failed-1", "failed");
  // Gives the job an error text, so the last check can show that a retry clears it along with the
  // status.
  failed.error = "503: busy";
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    q.jobs = {failed};
    return true;
  }));
  ui_test::Harness h(ImVec2(1000, 900));
  app::App app;
  app_builder::given(app).account_id("u1");
  auto draw = [&] { ui_test::in_window([&] { draw_upload(app); }); };
  h.frame(draw);  // starts the first look
  h.frame(draw);
  ASSERT_TRUE(ui_test::drawn(ui_test::Kind::Button, "Retry upload"));
  // Added after the last draw, so the list the page holds does not know new-1.
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    q.jobs.push_back(queued_photo("new-1"));
    return true;
  }));
  // Called directly and not by a click, since a click takes further frames, and the page could
  // read the queue again in them and pick up new-1.
  app::apply_upload_action(app, views::upload::RetryUpload{"failed-1"});
  EXPECT_EQ(app.uploads.upload_status, "Upload Queue updated");
  EXPECT_EQ(stored_jobs(data_dir),
            (std::vector<std::pair<std::string, std::string>>{{"failed-1", "pending"}, {"new-1", "pending"}}));
  EXPECT_FALSE(upload_queue::load_queue(data_dir, "u1").value().jobs[0].error);
}

// Results queued from another thread while the page retries and removes: every change lands.
TEST(UploadPage, QueueingAndPageActionsRacing) {
  // Two threads change the same stored queue at once. If either wrote back a list read earlier,
  // jobs added or changed by the other would be lost.
  test_support::TempDataDir data;
  auto data_dir = core::app_data_dir().value();
  ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
    for (int i = 0; i < 10; ++i) {
      q.jobs.push_back(queued_photo("retry" + std::to_string(i), "failed"));
      // These are pending, not failed: a job that is still waiting can be removed as well.
      q.jobs.push_back(queued_photo("remove" + std::to_string(i), "pending"));
    }
    return true;
  }));
  // The jobs and their files are made before the thread starts, so the thread does nothing but
  // queue them.
  std::vector<UploadJob> incoming;
  for (int i = 0; i < 10; ++i) incoming.push_back(queued_photo("late" + std::to_string(i)));
  app::App app;
  app_builder::given(app).account_id("u1");
  std::thread booth([&] {
    for (const auto& j : incoming)
      ASSERT_TRUE(upload_queue::update_queue(data_dir, "u1", [&](UploadQueue& q) {
        q.jobs.push_back(j);
        return true;
      }));
  });
  // Retries and removals alternate, so both kinds of action get the chance to overlap with the
  // other thread's additions.
  for (int i = 0; i < 10; ++i) {
    app::apply_upload_action(app, views::upload::RetryUpload{"retry" + std::to_string(i)});
    app::apply_upload_action(app, views::upload::RemoveUpload{"remove" + std::to_string(i)});
  }
  // The count is only final once the other thread has ended, and that thread uses local variables
  // of this test.
  booth.join();
  const auto jobs = stored_jobs(data_dir);
  // 20 stored at the start, 10 removed and 10 added. The order is not compared, since it depends
  // on how the threads took turns.
  ASSERT_EQ(jobs.size(), 20u);
  for (const auto& [id, status] : jobs) {
    EXPECT_FALSE(id.starts_with("remove")) << id;
    EXPECT_EQ(status, "pending") << id;
  }
}

// The page offers the Event's finished recordings to the queue before it reads it.
TEST(UploadPage, RunsTheExternalUploadRuleFirst) {
  // Puts a finished GIF in the Event's Animated folder and queues nothing by hand. The job found
  // later can only come from drawing the page.
  test_support::TempDataDir data;
  app::App app;
  // The active Event matters here, because the recording's folder lies under its id.
  app_builder::given(app).account_id("u1").active_event("e1");
  const auto folder = core::results_dir().value() / "u1" / "e1" / "Animated";
  std::filesystem::create_directories(folder);
  const std::string id = "5b0c1d2e-3f40-4a5b-8c6d-7e8f90a1b2c3";
  { std::ofstream(folder / (id + ".gif")) << "gif bytes"; }
  ui_test::Harness h(ImVec2(1000, 900));
  h.frame([&] { ui_test::in_window([&] { draw_upload(app); }); });
  h.frame([&] { ui_test::in_window([&] { draw_upload(app); }); });  // the first look is shown
  // The job id is made from the file's name without its extension, with "animated-" in front.
  EXPECT_EQ(stored_jobs(core::app_data_dir().value()),
            (std::vector<std::pair<std::string, std::string>>{{"animated-" + id, "pending"}}));
  // The card's title is the file name with its extension.
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, id + ".gif"));
}

}  // namespace
