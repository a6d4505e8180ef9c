// The Video AI jobs over App against the fake back end: a guest's visit on the synthetic camera
// from capture to the result screen and the gallery, the capture's settings check and job, a run
// from submission to the gallery with its status texts, the resumption's pick that passes over
// a job its own run left waiting for reconciliation, and the saved Results that the upload queue
// takes and uploads once through the "reviewai" upload.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "app/app.h"
#include "app/booth_page.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/modes/video_ai/jobs_video_ai.h"
#include "app/modes/video_ai/video_ai_mode.h"
#include "app/processing_page.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "booth/guest_session.h"
#include "core/core.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "platform/synthetic_camera.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"
#include "video_ai/video_ai_job.h"
#include "video_ai/video_ai_job_run.h"
#include "video_ai/video_ai_test_support.h"
#include "video_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using video_ai_job::VideoAiJob;

std::vector<std::uint8_t> photo() {
  std::vector<std::uint8_t> b(64, 0x33);
  b[0] = 0xFF, b[1] = 0xD8, b[2] = 0xFF;
  return b;
}

class VideoAiApp : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  fakes::FakeUploads uploads{backend};
  app::App app;
  fs::path root;

  void SetUp() override {
    app_builder::given(app).signed_in_to(backend, "acct").active_event("event-1");
    root = video_ai_job::video_ai_processing_folder().value();
  }
  void TearDown() override { wait_for_run(); }
  void wait_for_run() {
    for (int i = 0; i < 4000 && (app.video_ai.video_ai_rx || app.video_ai.video_ai_gallery_rx); ++i) {
      app::Frame f;
      app::poll_video_ai_rx(app, f);
      app::poll_video_ai_gallery_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.video_ai.video_ai_rx);
  }
  // The Event's settings with an imported source video.
  void import_source() {
    const fs::path chosen = data.root() / "clip.mp4";
    video_ai_test::write(chosen, video_ai_test::mp4_of(0, 1000, 2000));
    const fs::path settings_root = video_ai::video_ai_settings_root().value();
    video_ai::VideoAiSettings s;
    s.video_ai_source = video_ai::import_video_ai_source(settings_root, "acct", "event-1", chosen).value().string();
    ASSERT_TRUE(video_ai::save_video_ai_settings(s, settings_root, "acct", "event-1"));
  }
  std::string guest_job() {
    auto settings = app::video_ai_capture_settings("acct", "event-1");
    EXPECT_TRUE(settings) << settings.error();
    return app::create_guest_video_ai_job("acct", "event-1", photo(), *settings).value();
  }
  VideoAiJob stored(const std::string& id) const { return video_ai_job::load_video_ai_job(root, "acct", id)->value(); }
};

TEST_F(VideoAiApp, TheCaptureNeedsTheEventsSourceVideo) {
  EXPECT_EQ(app::video_ai_capture_settings("acct", "event-1").error(),
            "Import a Video AI MP4 in Settings before capture");
  EXPECT_EQ(app::create_guest_video_ai_job("acct", "event-1", photo(), std::nullopt).error(),
            "Video AI settings missing");
  import_source();
  const std::string id = guest_job();
  EXPECT_EQ(stored(id).status, "captured");
  // The stored source removed behind the settings' back: refused again.
  fs::remove(video_ai::video_ai_settings_root().value() / "acct" / "event-1" / "source.mp4");
  EXPECT_EQ(app::video_ai_capture_settings("acct", "event-1").error(),
            "Import a Video AI MP4 in Settings before capture");
}

TEST_F(VideoAiApp, ARunGoesFromSubmissionToTheGalleryAndSaysSo) {
  import_source();
  fake.script_statuses({"processing", "succeeded"});
  const std::string id = guest_job();
  app::start_video_ai_upload(app, id);
  app::start_video_ai_upload(app, id);  // one run at a time: dropped
  wait_for_run();
  EXPECT_EQ(app.video_ai.video_ai_status, "Video AI " + id + ": animating; resume to check status");
  EXPECT_EQ(backend.count("POST", "/api/review-ai"), 1);

  app::start_video_ai_upload(app, id);
  wait_for_run();
  const VideoAiJob job = stored(id);
  ASSERT_TRUE(job.gallery_url);
  EXPECT_EQ(app.video_ai.video_ai_status,
            "Video AI " + id + ": saved locally and uploaded to Gallery: " + *job.gallery_url);
  EXPECT_EQ(job.status, "result-saved");
  EXPECT_EQ(backend.count("POST", "/api/results/animated-video"), 1);
  EXPECT_FALSE(app.video_ai.video_ai_jobs_account);  // the list is read again

  // The Processing page lists the job with its gallery link as "uploaded".
  {
    headless::Gui gui;
    probe_log::set_recording(true);
    gui.frames(2, [&] {
      probe_log::clear();
      app::show_processing_page(app);
    });
    EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "uploaded"));
    EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Label, "result-saved"));
    probe_log::set_recording(false);
  }

  // Offline or in preview mode nothing starts.
  app_builder::given(app).online(false);
  app::start_video_ai_gallery_upload(app, id);
  EXPECT_FALSE(app.video_ai.video_ai_gallery_rx);
}

TEST_F(VideoAiApp, TheResumptionPassesOverAJobItsOwnRunLeftForReconciliation) {
  VideoAiJob older, newer;
  older.id = "00000000-0000-4000-8000-000000000001";
  newer.id = "00000000-0000-4000-8000-000000000002";
  for (VideoAiJob* j : {&older, &newer}) {
    j->account_id = "acct";
    j->remote_job_id = "remote-" + j->id.substr(34);
    j->status = "video";
  }
  const std::vector<VideoAiJob> listed = {newer, older};
  std::set<std::string, std::less<>> passed;
  EXPECT_EQ(app::video_ai_job_to_resume(listed, passed), &listed[0]);

  // The automatic run of the newer job ends waiting for reconciliation: the next pass takes the older.
  app::VideoAiRunMessage m{"acct", newer.id, app::VideoAiOutcome(app::VideoAiPending{"reconciliation-required"}), true,
                           "reconciliation-required"};
  app::apply_video_ai_run_message(app, m);
  EXPECT_EQ(app::video_ai_job_to_resume(listed, app.video_ai.resume_passed), &listed[1]);
  // A later run that leaves it elsewhere (the operator's check) lets the resumption take it again.
  m.automatic = false;
  m.status = "video";
  app::apply_video_ai_run_message(app, m);
  EXPECT_EQ(app::video_ai_job_to_resume(listed, app.video_ai.resume_passed), &listed[0]);

  // Failed and saved jobs, and jobs never submitted, are not resumed.
  std::vector<VideoAiJob> closed = listed;
  closed[0].status = "failed";
  closed[1].status = "result-saved";
  EXPECT_EQ(app::video_ai_job_to_resume(closed, passed), nullptr);
  closed[0].status = "submitting";
  closed[0].remote_job_id.reset();
  EXPECT_EQ(app::video_ai_job_to_resume(closed, passed), nullptr);
}

TEST_F(VideoAiApp, ASavedResultIsQueuedOnceAndUploadedByTheQueue) {
  import_source();
  fake.script_statuses({"succeeded"});
  const std::string id = guest_job();
  VideoAiJob job = stored(id);
  ASSERT_TRUE(video_ai_job::submit_video_ai_job(job, root, *app.account.client));
  ASSERT_TRUE(video_ai_job::save_video_ai_result(job, root, *app.account.client));

  const fs::path dir = core::app_data_dir().value();
  const auto now = app::Clock::now();
  app::queue_video_ai_results_for_upload(app, now);
  app::queue_video_ai_results_for_upload(app, now + 10s);
  auto queue = upload_queue::load_queue(dir, "acct").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  upload_queue::UploadJob queued = queue.jobs[0];
  EXPECT_EQ(queued.mode, "reviewai");
  EXPECT_EQ(queued.id, "reviewai-" + id);
  EXPECT_EQ(queued.source_job_id, id);

  app::register_video_ai_mode_upload();
  auto uploaded = upload_queue::upload_job(queued, dir, "acct", *app.account.client, {});
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_EQ(backend.count("POST", "/api/results/animated-video"), 1);
  EXPECT_TRUE(stored(id).gallery_url);
  upload_queue::set_mode_upload("reviewai", {});
}

namespace tsf = template_store_fixture;

// A guest's Video AI visit as the booth runs it: the synthetic camera's photos, the job saved with
// the last one, the processing screen, the result screen with the fake's image, then the gallery.
struct VideoAiVisit : ::testing::Test, tsf::StoreFixture {
  headless::Gui gui;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  fakes::FakeUploads uploads{backend};
  app::App app;
  test_support::ScopedEnv camera{platform::kSyntheticCameraVar, "sizes=640x480"};

  static nlohmann::json event() {
    return {{"id", "event-1"},
            {"name", "Party"},
            {"boothSettings", {{"enabledModes", {"reviewai"}}, {"photoTemplateIds", {tsf::kIdA}}}}};
  }
  void SetUp() override {
    put(tsf::kIdA, tsf::doc_named(tsf::kIdA, "Strip"));  // two shots
    app_builder::given(app)
        .on_page("booth")
        .signed_in_to(backend, account, "Booth Account")
        .events({event()})
        .active_event("event-1");
    const fs::path chosen = data.path() / "clip.mp4";
    video_ai_test::write(chosen, video_ai_test::mp4_of(0, 1000, 2000));
    const fs::path settings_root = video_ai::video_ai_settings_root().value();
    video_ai::VideoAiSettings s;
    s.video_ai_source = video_ai::import_video_ai_source(settings_root, account, "event-1", chosen).value().string();
    ASSERT_TRUE(video_ai::save_video_ai_settings(s, settings_root, account, "event-1"));
    app::start_booth_session(app, event(), {});
    // The Event's one mode is taken at once; the guest then picks the Template.
    ASSERT_EQ(session().mode, guest::BoothMode::ReviewAi);
    ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2)) << static_cast<int>(session().phase);
  }
  void TearDown() override { wait(app.video_ai.video_ai_rx, app::poll_video_ai_rx); }
  guest::BoothSession& session() { return *app.booth.session; }
  template <class Slot>
  void wait(Slot& slot, void (*poll)(app::App&, app::Frame&)) {
    for (int i = 0; i < 4000 && slot; ++i) {
      app::Frame f;
      poll(app, f);
      if (slot) std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(slot);
  }
  void processing_screen() {
    gui.frame([&] {
      app::Frame f;
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1440, 880));
      ImGui::Begin("booth", nullptr, ImGuiWindowFlags_NoDecoration);
      app::run_processing_screen(app, f);
      ImGui::End();
    });
  }
};

TEST_F(VideoAiVisit, FromTheCameraToTheResultScreenAndOneGalleryUpload) {
  fake.script_statuses({"processing", "succeeded"});
  for (int shot = 0; shot < 2; ++shot) {
    app::start_capture(app);
    wait(app.results.capture_rx, app::poll_capture_rx);
  }
  ASSERT_EQ(session().phase, guest::BoothPhase::Processing) << app.shell.status;
  ASSERT_TRUE(session().job_id);
  const std::string id = *session().job_id;
  const fs::path root = video_ai_job::video_ai_processing_folder().value();

  // The last photo starts the job's run by itself: the guest presses nothing.
  EXPECT_TRUE(app.video_ai.video_ai_rx);
  EXPECT_EQ(app.video_ai.video_ai_job_id, id);
  processing_screen();  // nothing ready yet: the screen stays
  EXPECT_EQ(session().phase, guest::BoothPhase::Processing);
  wait(app.video_ai.video_ai_rx, app::poll_video_ai_rx);
  // The back end said "processing"; the open-job resumption asks again.
  ASSERT_TRUE(app::resume_video_ai_jobs(app));
  wait(app.video_ai.video_ai_rx, app::poll_video_ai_rx);

  processing_screen();
  ASSERT_EQ(session().phase, guest::BoothPhase::Result);
  ASSERT_TRUE(session().result_path);
  EXPECT_EQ(session().result_path->filename(), "result.png");  // the fake's image
  const fs::path video = session().result_path->parent_path() / "result.mp4";
  EXPECT_EQ(fsutil::read_file(video).value(), video_ai_test::mp4_of(0, 1000, 2000));  // the fake's video
  EXPECT_TRUE(app.booth.result_saved);

  // The result screen shows the image with the Video AI block: the video's player and its card,
  // which offers "Save video as" only where the Event lets guests download.
  using Kind = ui::probe::Item::Kind;
  probe_log::set_recording(true);
  const auto result_screen = [&] {
    gui.frames(2, [&] {
      probe_log::clear();
      app::Frame f;
      app::frame_booth_page(app, f, false);
    });
  };
  result_screen();
  EXPECT_TRUE(probe_log::find(Kind::Label, "Video AI Result"));
  EXPECT_TRUE(probe_log::find(Kind::Button, "Open video"));
  EXPECT_FALSE(probe_log::find(Kind::Button, "Save video as"));
  auto offered = app.account.events;
  offered[0]["boothSettings"]["resultDownloadEnabled"] = true;
  app_builder::given(app).events(offered);
  result_screen();
  EXPECT_TRUE(probe_log::find(Kind::Button, "Save video as"));
  // "Play in app (silent)" plays result.mp4 in the app, "Stop preview" stops it. (The fake's clip
  // is boxes without pictures: a real one takes its place.)
  video_test::write_mp4(video, 64, 48, 3, [](int, AVFrame& f) { video_test::fill_yuv(f, 0, 0, 64, 48, 80, 128, 128); });
  const auto press = [&](std::string_view button) {
    result_screen();
    const probe_log::Item* item = probe_log::find(Kind::Button, button);
    ASSERT_TRUE(item) << button;
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), [&] {
      app::Frame f;
      app::frame_booth_page(app, f, false);
    });
    gui.mouse_move(ImVec2(-100, -100));
  };
  press("Play in app (silent)");
  EXPECT_EQ(app.camera.video_preview_path, video) << app.camera.video_preview_status;
  result_screen();
  EXPECT_TRUE(probe_log::find(Kind::Button, "Stop preview"));
  press("Stop preview");
  EXPECT_FALSE(app.camera.video_preview_path);
  probe_log::set_recording(false);

  // The run already sent the saved Result to the gallery once; "Upload to Gallery" finds it there.
  EXPECT_EQ(backend.count("POST", "/api/results/animated-video"), 1);
  app::start_video_ai_gallery_upload(app, id);
  wait(app.video_ai.video_ai_gallery_rx, app::poll_video_ai_gallery_rx);
  EXPECT_EQ(backend.count("POST", "/api/results/animated-video"), 1);
  const auto job = video_ai_job::load_video_ai_job(root, account, id)->value();
  ASSERT_TRUE(job.gallery_url);
  EXPECT_EQ(app.video_ai.video_ai_status, "Video AI Gallery: " + *job.gallery_url);
}

// A guest's run asked for while another Video AI run holds the slot (the last guest's Gallery
// upload, a resumed job) starts as soon as that run ends, not at the next resumption 30 s on.
TEST_F(VideoAiVisit, TheGuestsRunWaitsOnlyForTheRunBeforeIt) {
  fake.script_statuses({"succeeded"});
  auto other = app::refill(app.video_ai.video_ai_rx);  // another job's run is under way
  for (int shot = 0; shot < 2; ++shot) {
    app::start_capture(app);
    wait(app.results.capture_rx, app::poll_capture_rx);
  }
  ASSERT_EQ(session().phase, guest::BoothPhase::Processing) << app.shell.status;
  const std::string id = *session().job_id;
  EXPECT_NE(app.video_ai.video_ai_job_id, id) << "nothing started while the slot is held";
  other.send(app::VideoAiRunMessage{account, "other-job", app::VideoAiOutcome(app::VideoAiSaved{})});
  app::Frame f;
  app::poll_video_ai_rx(app, f);
  EXPECT_TRUE(app.video_ai.video_ai_rx);
  EXPECT_EQ(app.video_ai.video_ai_job_id, id);
  wait(app.video_ai.video_ai_rx, app::poll_video_ai_rx);
  processing_screen();
  EXPECT_EQ(session().phase, guest::BoothPhase::Result);
}

// The guest's processing screen shows the line of the runs and Gallery uploads, never what the
// operator's Video AI page reports.
TEST_F(VideoAiVisit, TheGuestSeesTheRunsLineNotTheOperatorsPageTexts) {
  for (int shot = 0; shot < 2; ++shot) {
    app::start_capture(app);
    wait(app.results.capture_rx, app::poll_capture_rx);
  }
  ASSERT_EQ(session().phase, guest::BoothPhase::Processing) << app.shell.status;
  using Kind = ui::probe::Item::Kind;
  probe_log::set_recording(true);
  const auto page = [&] {
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1440, 880));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::run_video_ai_page(app);
    ImGui::End();
  };
  gui.frames(2, page);
  const probe_log::Item* remove = probe_log::find(Kind::Button, "Remove video");
  ASSERT_TRUE(remove);
  gui.click(ImVec2((remove->min.x + remove->max.x) / 2, (remove->min.y + remove->max.y) / 2), page);
  gui.mouse_move(ImVec2(-100, -100));
  ASSERT_EQ(app.video_ai.video_ai_status, "Video AI source removed from Event");
  probe_log::clear();
  processing_screen();
  EXPECT_FALSE(probe_log::find(Kind::Label, "Video AI source removed from Event"));

  fake.script_statuses({"processing"});
  app::start_video_ai_upload(app, *session().job_id);
  wait(app.video_ai.video_ai_rx, app::poll_video_ai_rx);
  ASSERT_FALSE(app.video_ai.video_ai_status.empty());
  probe_log::clear();
  processing_screen();
  EXPECT_TRUE(probe_log::find(Kind::Label, app.video_ai.video_ai_status)) << app.video_ai.video_ai_status;
  probe_log::set_recording(false);
}

}  // namespace
