// The AI processing job over App against the fake back end: the starter's refusals, a guest's AI
// job run to its end with its progress applied, the processing screen's stage texts and hand-over
// to the result screen, its Skip after 45 seconds, the repeated preparation, and the whole AI visit
// from the synthetic camera showing the face photo to the result screen.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <thread>

#include "ai/processing_create.h"
#include "ai/processing_job.h"
#include "app/app.h"
#include "app/booth_page.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/modes/ai/ai_mode.h"
#include "app/modes/ai/jobs_ai_processing.h"
#include "app/modes/registry.h"
#include "app/processing_page.h"
#include "app/steps.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_backend.h"
#include "headless.h"
#include "image/codec.h"
#include "platform/synthetic_camera.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "templates/template_sync.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"

namespace {

using namespace std::chrono_literals;
using ai_processing::ProcessingJob;
using JobKind = app::AiJobRequest::Kind;

std::vector<std::uint8_t> jpeg() { return image::encode_jpeg(image::RgbaImage(48, 32, 200, 120, 60, 255)).value(); }

class AiProcessingApp : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeAiProcessing fake{backend};
  app::App app;
  std::filesystem::path root;

  void SetUp() override {
    app_builder::given(app).signed_in_to(backend, "acct");
    root = ai_processing::processing_root_folder().value();
    using namespace template_store_fixture;
    ASSERT_TRUE(template_sync::store_template_package(template_sync::templates_root().value(), "acct", kIdA,
                                                      package_bytes(doc_named(kIdA, "A"))));
    ai_processing::install_face_counter(
        [](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> { return 1; });
  }
  void TearDown() override {
    wait_for_worker();
    ai_processing::install_face_counter({});
  }
  // Applies the worker's messages as the per-frame update does until its last one arrived.
  void wait_for_worker() {
    for (int i = 0; i < 4000 && app.ai.ai_processing_rx; ++i) {
      app::Frame f;
      app::drain_ai_progress_rx(app, f);
      app::poll_ai_processing_rx(app, f);
      if (app.ai.ai_processing_rx) std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.ai.ai_processing_rx);
  }
  std::string guest_job(std::size_t shots = 2) {
    std::vector<std::vector<std::uint8_t>> captures(shots, jpeg());
    return app::create_guest_ai_job("acct", "event-1", template_store_fixture::kIdA, "pixar", captures).value();
  }
  ProcessingJob stored(const std::string& id) const {
    return ai_processing::load_processing_job(root, "acct", id).value().value();
  }
  // One frame of the booth's processing screen at `now`.
  void draw_processing_screen(app::Instant now) {
    probe_log::clear();
    app::Frame f;
    f.now = now;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1440, 880));
    ImGui::Begin("booth", nullptr, ImGuiWindowFlags_NoDecoration);
    app::run_processing_screen(app, f);
    ImGui::End();
  }
  // A guest at the processing screen of an AI session whose job is `id`.
  void guest_at_processing(const std::string& id, std::size_t shots = 2) {
    const nlohmann::json event = {{"id", "event-1"},
                                  {"boothSettings", {{"enabledModes", {"ai"}}, {"photoTemplateIds", {"t-1"}}}}};
    app::start_booth_session(app, event, {"pixar"});
    const auto photo = jpeg();
    app_builder::given(app).guest_processing(guest::BoothMode::Ai, id,
                                             std::vector<std::string>(shots, std::string(photo.begin(), photo.end())));
  }
};

TEST_F(AiProcessingApp, StarterRefusalsTable) {
  struct Case {
    const char* what;
    std::function<void(app::App&)> setup;
    JobKind kind;
    bool started;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"preview", [](app::App& a) { app_builder::given(a).preview(); }, JobKind::Refresh, false, ""},
      {"nobody signed in", [](app::App& a) { app_builder::given(a).no_account(); }, JobKind::Refresh, false, ""},
      {"offline, local step", [](app::App& a) { app_builder::given(a).online(false); }, JobKind::SaveResult, true, ""},
      {"offline, back-end step", [](app::App& a) { app_builder::given(a).online(false); }, JobKind::CollectImages,
       false, "Connect to Backend before checking AI jobs"},
      {"no client", [](app::App& a) { app_builder::given(a).client(std::nullopt); }, JobKind::CheckBackend, false,
       "Sign in before checking AI jobs"},
  };
  for (const auto& c : cases) {
    app::App a;
    auto client = api::new_client(backend.origin()).value();
    client.cookie = app.account.client->cookie;
    client.device_token = app.account.client->device_token;
    app_builder::given(a).client(std::move(client)).signed_in("acct", "Studio One").online(true);
    c.setup(a);
    app::start_ai_processing(a, app::AiJobRequest{c.kind, "x"});
    EXPECT_EQ(a.ai.ai_processing_rx.has_value(), c.started) << c.what;
    EXPECT_EQ(a.ai.ai_processing_status, c.status) << c.what;
    for (int i = 0; i < 2000 && a.ai.ai_processing_rx; ++i) {
      app::Frame f;
      app::poll_ai_processing_rx(a, f);
      std::this_thread::sleep_for(5ms);
    }
    if (c.started) {
      EXPECT_EQ(a.ai.ai_processing_status, "Could not refresh Processing: AI Processing job not found");
    }
  }
  // one at a time, and only RunJob keeps a stop flag
  fake.script_statuses({"processing"});
  const std::string id = guest_job(1);
  app::start_ai_processing(app, {JobKind::RunJob, id});
  ASSERT_TRUE(app.ai.ai_stop_flag);
  EXPECT_EQ(app.ai.ai_run_job_id, id);
  app::start_ai_processing(app, {JobKind::Refresh, ""});
  EXPECT_TRUE(app.ai.ai_stop_flag) << "a second start while one runs is dropped";
  for (int i = 0; i < 4000 && app.ai.ai_processing_status != "AI job: accepted-action-1"; ++i) {
    app::Frame f;
    app::drain_ai_progress_rx(app, f);
    std::this_thread::sleep_for(2ms);
  }
  app::stop_ai_run(app);  // as signing out does, while the run waits between its polls
  wait_for_worker();
  EXPECT_EQ(app.ai.ai_processing_status, "Could not refresh Processing: AI run stopped; accepted jobs can resume");
  EXPECT_FALSE(app.ai.ai_stop_flag);
  EXPECT_FALSE(app.ai.ai_run_job_id);
  EXPECT_EQ(app.ai.ai_jobs.size(), 1u) << "the list is read again from disk";
}

// The guest's visit from the saved job to the result screen: the run's progress, the screen's stage
// texts, the hand-over, and one "ai" upload job with both remote job ids and the receipt.
TEST_F(AiProcessingApp, GuestJobRunsToTheResultScreenAndOneUpload) {
  fake.script_statuses({"succeeded"});
  const std::string id = guest_job(2);
  ASSERT_EQ(stored(id).guest_face_counts, (std::vector<std::optional<std::uint8_t>>{1, 1}));
  ASSERT_EQ(app::ai_job_ready_to_run(app.account.account_id, id), id);
  guest_at_processing(id);

  headless::Gui gui;
  app::Instant now = app::Clock::now();
  auto screen = [&] { draw_processing_screen(now); };
  gui.frame(screen);
  EXPECT_EQ(app.shell.status, "Preparing photos");

  std::vector<std::string> texts;
  app::start_ai_processing(app, {JobKind::RunJob, id});
  for (int i = 0; i < 4000 && app.ai.ai_processing_rx; ++i) {
    app::Frame f;
    app::drain_ai_progress_rx(app, f);
    if (texts.empty() || texts.back() != app.ai.ai_processing_status) texts.push_back(app.ai.ai_processing_status);
    app::poll_ai_processing_rx(app, f);
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_FALSE(app.ai.ai_processing_rx);
  EXPECT_EQ(app.ai.ai_processing_status, "");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "AI job: accepted-action-1"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "AI job: result-saved"), texts.end());

  now += 2s;  // the screen reads the job again
  gui.frame(screen);
  EXPECT_EQ(app.booth.session->phase, guest::BoothPhase::Result);
  EXPECT_EQ(app.shell.status, "AI Result saved locally");
  ASSERT_TRUE(app.ai.ai_result);
  EXPECT_EQ(app.ai.ai_result->result_path.filename(), "result.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(app.ai.ai_result->result_path));
  ASSERT_TRUE(app.results.shown_result);
  EXPECT_EQ(app.results.shown_result->shareCode, stored(id).share_code);

  auto queue = upload_queue::load_queue(data.data_dir(), "acct").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(queue.jobs[0].mode, "ai");
  const ProcessingJob done = stored(id);
  EXPECT_EQ(queue.jobs[0].ai_job_ids, (std::vector<std::string>{*done.remote_job_ids[0], *done.remote_job_ids[1]}));
  EXPECT_EQ(queue.jobs[0].processing_receipt, done.processing_receipts[0]);
}

TEST_F(AiProcessingApp, SkipAppearsAfter45Seconds) {
  const std::string id = guest_job(1);
  guest_at_processing(id, 1);
  headless::Gui gui;
  probe_log::set_recording(true);
  const app::Instant start = app::Clock::now();
  app::Instant now = start;
  auto screen = [&] { draw_processing_screen(now); };
  gui.frames(2, screen);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Skip"));
  EXPECT_EQ(app::processing_time_left(app.processing, id, start + 44s), 1);
  now = start + 44s;
  gui.frame(screen);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "Skip"));
  now = start + 45s;
  gui.frame(screen);
  const auto* skip = probe_log::find(ui::probe::Item::Kind::Button, "Skip");
  ASSERT_TRUE(skip);
  EXPECT_TRUE(
      probe_log::find(ui::probe::Item::Kind::Label, "Saved jobs remain available in Operations \u2192 Processing.") ||
      probe_log::find(ui::probe::Item::Kind::Text, "Saved jobs remain available in Operations \u2192 Processing."));
  gui.click(ImVec2((skip->min.x + skip->max.x) / 2, (skip->min.y + skip->max.y) / 2), screen);
  probe_log::set_recording(false);
  EXPECT_EQ(app.booth.session->phase, guest::BoothPhase::Home);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session));
  EXPECT_EQ(app.shell.status, "Job saved in Operations \u2192 Processing");
  EXPECT_FALSE(app.processing.timer);
  EXPECT_EQ(stored(id).status, "queued") << "the job itself stays for the Processing page";
}

TEST_F(AiProcessingApp, FailedPreparationIsSavedAndRetriedFromTheProcessingPage) {
  ai_processing::install_face_counter({});  // the detector finds no face on the plain photo
  const std::string id = guest_job(1);
  ProcessingJob failed = stored(id);
  EXPECT_EQ(failed.status, "failed");
  EXPECT_EQ(failed.stage, "preflight");
  EXPECT_EQ(failed.error, "AI preparation: Action 1 needs 1\u201320 detectable faces");
  EXPECT_FALSE(app::ai_job_ready_to_run(app.account.account_id, id));

  // the page lists the account's jobs when it opens
  app_builder::given(app).on_page("processing");
  app::Frame f;
  app::frame_mode_page_refreshes(app, f);
  wait_for_worker();
  ASSERT_EQ(app.ai.ai_jobs.size(), 1u);
  EXPECT_EQ(app.ai.ai_jobs_account, "acct");

  ai_processing::install_face_counter(
      [](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> { return 3; });
  app_builder::given(app).online(false);  // a local step
  app::start_ai_processing(app, {JobKind::RetryPreparation, id});
  wait_for_worker();
  ASSERT_EQ(app.ai.ai_jobs.size(), 1u);
  EXPECT_EQ(app.ai.ai_jobs[0].status, "queued");
  EXPECT_EQ(app.ai.ai_jobs[0].stage, "faces-ready");
  EXPECT_FALSE(app.ai.ai_jobs[0].error);
  EXPECT_EQ(stored(id), app.ai.ai_jobs[0]);
}

// The guest's whole AI visit: the synthetic camera shows the face photo, two shots go through the
// real capture path and face detector, the last one saves the job and starts its run, the
// processing screen follows the job's stages, and the result screen shows the AI Result, which
// waits in the upload queue as one "ai" job with both remote job ids and the receipt.
TEST_F(AiProcessingApp, SyntheticCameraFacePhotoVisitEndsOnTheResultScreen) {
  using guest::BoothMode;
  using guest::BoothPhase;
  test_support::ScopedEnv camera(
      platform::kSyntheticCameraVar,
      "sizes=1280x720;picture=" + (std::filesystem::path(TEST_DATA_DIR) / "faces" / "astronaut.png").string());
  ai_processing::install_face_counter({});  // the real detector
  fake.script_statuses({"processing", "succeeded"});
  const nlohmann::json event = {
      {"id", "event-1"},
      {"name", "Party"},
      {"boothSettings", {{"enabledModes", {"ai"}}, {"photoTemplateIds", {template_store_fixture::kIdA}}}}};
  app_builder::given(app).events({event}).active_event("event-1").on_page("booth");
  app::start_booth_session(app, event, {"pixar"});
  guest::BoothSession& s = *app.booth.session;
  guest::restart_booth_session(s);  // the welcome screen's START
  ASSERT_TRUE(guest::select_booth_mode(s, BoothMode::Ai));
  ASSERT_EQ(s.ai_style, "pixar");
  ASSERT_TRUE(guest::choose_template(s, template_store_fixture::kIdA, 2));

  headless::Gui gui;
  app::Instant now = app::Clock::now();
  for (int shot = 0; shot < 2; ++shot) {
    app::start_capture(app);
    for (int i = 0; i < 6000 && app.results.capture_rx; ++i) {
      app::Frame f;
      f.now = now;
      app::poll_capture_rx(app, f);
      if (app.results.capture_rx) std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(app.results.capture_rx) << "shot " << shot + 1;
  }
  ASSERT_EQ(s.phase, BoothPhase::Processing) << app.shell.status;
  EXPECT_EQ(app.shell.status, "Captured 2/2 \u00b7 saved to Processing queue");
  ASSERT_TRUE(s.job_id);
  const ProcessingJob created = stored(*s.job_id);
  EXPECT_EQ(created.shot_count, 2u);
  EXPECT_EQ(created.style_id, "pixar");
  EXPECT_EQ(created.guest_face_counts, (std::vector<std::optional<std::uint8_t>>{1, 1}))
      << "the detector found the face on both shots";
  ASSERT_TRUE(app.ai.ai_stop_flag) << "the last capture started the run";
  EXPECT_EQ(app.ai.ai_run_job_id, s.job_id);

  // The booth page while the run goes: every frame is 2 s later for the screen, so it reads the job
  // each time; its stage texts are collected in the order they appear.
  std::vector<std::string> texts;
  for (int i = 0; i < 3000 && s.phase == BoothPhase::Processing; ++i) {
    app::Frame f;
    f.now = now;
    app::drain_ai_progress_rx(app, f);
    app::poll_ai_processing_rx(app, f);
    gui.frame([&] { app::draw_booth_page(app, f, false); });
    if (texts.empty() || texts.back() != app.shell.status) texts.push_back(app.shell.status);
    now += 2s;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(s.phase, BoothPhase::Result) << ::testing::PrintToString(texts);
  // Each submission looks the job up again, so the texts may come round more than once.
  const std::set<std::string> known = {"Preparing photos", "Starting AI jobs", "Creating your images",
                                       "Finishing touches", "AI Result saved locally"};
  for (const auto& t : texts) EXPECT_TRUE(known.count(t)) << t << " in " << ::testing::PrintToString(texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Creating your images"), texts.end())
      << "the run waits between its polls while the AI works: " << ::testing::PrintToString(texts);
  EXPECT_EQ(texts.back(), "AI Result saved locally");

  // The result screen with the AI Result.
  wait_for_worker();
  app::Frame f;
  f.now = now;
  gui.frames(2, [&] { app::draw_booth_page(app, f, false); });
  EXPECT_EQ(s.phase, BoothPhase::Result);
  ASSERT_TRUE(app.results.result_texture);
  ASSERT_TRUE(app.ai.ai_result);
  EXPECT_TRUE(std::filesystem::is_regular_file(app.ai.ai_result->result_path));
  const ProcessingJob done = stored(*s.job_id);
  EXPECT_EQ(done.status, "result-ready");
  EXPECT_EQ(fake.downloads(), 2);

  auto queue = upload_queue::load_queue(data.data_dir(), "acct").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(queue.jobs[0].mode, "ai");
  EXPECT_EQ(queue.jobs[0].ai_job_ids, (std::vector<std::string>{*done.remote_job_ids[0], *done.remote_job_ids[1]}));
  ASSERT_TRUE(queue.jobs[0].processing_receipt);
  EXPECT_EQ(queue.jobs[0].processing_receipt, done.processing_receipts[0]);
}

TEST(ModeJobActive, Table) {
  struct Case {
    const char* mode;
    bool remote;
    const char* status;
    bool active;
  };
  const std::vector<Case> cases = {
      {"ai", true, "processing", true},      {"ai", false, "processing", false},
      {"photo", true, "processing", false},  {"faceswap", true, "failed", false},
      {"video-ai", true, "uploaded", false}, {"horoscope", true, "canceled", false},
      {"ai", true, "result-saved", false},   {"ai", true, "Failed", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::is_mode_job_active(c.mode, c.remote, c.status), c.active) << c.mode << c.status;
  }
}

}  // namespace
