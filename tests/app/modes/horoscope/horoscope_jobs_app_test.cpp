// The guest's Horoscope jobs in the application against the fake back end: the job and upload
// runs with their texts, queueing a finished card, the resumption of requested uploads one at a
// time, the upload queue's "horoscope" upload that waits while a step holds the job, and the
// processing screen, result block and Processing page card by job state, the result screen's one
// gallery QR and the next guest's screens without the status of the one before, headless.
#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "app/app.h"
#include "app/jobs_booth.h"
#include "app/jobs_results.h"
#include "app/modes/horoscope/horoscope_mode.h"
#include "app/modes/horoscope/jobs_horoscope.h"
#include "app/modes/horoscope/jobs_horoscope_run.h"
#include "app/modes/registry.h"
#include "app/result_screen.h"
#include "app/steps.h"
#include "core/core.h"
#include "face_swap/face_fixtures.h"
#include "fakes/fake_ai.h"
#include "fakes/fake_horoscope.h"
#include "fakes/fake_uploads.h"
#include "headless.h"
#include "horoscope/horoscope_job.h"
#include "horoscope/horoscope_job_steps.h"
#include "results/result_identity.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "upload_test_support.h"
#include "uploads/upload_queue.h"
#include "uploads/upload_worker.h"
#include "views/modes/horoscope/horoscope_job_view.h"

namespace {

namespace fs = std::filesystem;
namespace hj = horoscope_job;
using namespace std::chrono_literals;
using test_support::kData;

class HoroscopeJobsApp : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  fakes::FakeBackend backend;
  fakes::FakeHoroscope horoscope{backend};
  fakes::FakeAiProcessing ai{backend};
  fakes::FakeUploads uploads{backend};
  app::App app;
  fs::path root = hj::processing_root().value();

  void SetUp() override {
    app_builder::given(app).signed_in_to(backend, "u1");
    ai.script_statuses({"succeeded"});
  }
  hj::HoroscopeJob new_job() {
    horoscope_session::HoroscopeRound r;
    r.id = result_identity::Uuid::new_v4().hyphenated();
    r.accountId = "u1";
    r.eventId = "ev-1";
    r.configuredDeckId = "tarot-major";
    r.readingLanguage = "th";
    r.cards = {{"tarot-major", "star", "ดวงดาว"}};
    r.selectedCard = r.cards[0];
    return hj::create_job(root, r, face_fixtures::one_person(kData)).value();
  }
  hj::HoroscopeJob stored(const std::string& id) const { return hj::load_job(root, "u1", id).value().value(); }
  void settle() {
    // A card is a reading, a portrait poll and a render: on a busy machine under the sanitizers
    // that can take a while, so the bound is generous; it only ends a run that hangs.
    auto& h = app.horoscope;
    const auto give_up = std::chrono::steady_clock::now() + 120s;
    while ((h.horoscope_job_rx || h.horoscope_run_rx) && std::chrono::steady_clock::now() < give_up) {
      app::Frame f;
      app::poll_horoscope_job_rx(app, f);
      app::poll_horoscope_run_rx(app, f);
      std::this_thread::sleep_for(5ms);
    }
  }
  std::string finished_job() {
    const auto job = new_job();
    app::start_horoscope_job(app, job.id);
    settle();
    return job.id;
  }
};

TEST_F(HoroscopeJobsApp, RunQueueAndUploadWithTheirTexts) {
  const std::string id = finished_job();
  const auto png = hj::result_png_path(stored(id), root).value();
  EXPECT_EQ(app.horoscope.result_status, "Horoscope " + id + ": Card saved: " + png.string());
  EXPECT_FALSE(app.horoscope.horoscope_jobs_account) << "the list is read again";

  EXPECT_EQ(app::queue_horoscope_result_upload(app, id), "Horoscope Result queued for Gallery upload");
  EXPECT_TRUE(app.horoscope.horoscope_run_rx) << "the upload started at once";
  settle();
  EXPECT_EQ(app.horoscope.result_status, "Horoscope Result uploaded: res_1");
  EXPECT_EQ(stored(id).remoteResultId, "res_1");
  EXPECT_EQ(app::queue_horoscope_result_upload(app, id), "Horoscope Result already uploaded");
  EXPECT_EQ(app::queue_horoscope_result_upload(app, result_identity::Uuid::new_v4().hyphenated()),
            "Horoscope job missing");

  // Both workers name a job that does not exist.
  const std::string missing = result_identity::Uuid::new_v4().hyphenated();
  app::start_horoscope_job(app, missing);
  settle();
  EXPECT_EQ(app.horoscope.result_status, "Horoscope processing: Horoscope job missing");
  app::start_horoscope_run(app, missing);
  settle();
  EXPECT_EQ(app.horoscope.result_status, "Horoscope upload: Horoscope job missing");

  // Offline or in preview mode nothing starts.
  for (int guard = 0; guard < 2; ++guard) {
    app_builder::given(app).online(guard != 0).preview(guard == 0 ? false : true);
    app::start_horoscope_job(app, id);
    app::start_horoscope_run(app, id);
    EXPECT_FALSE(app.horoscope.horoscope_job_rx || app.horoscope.horoscope_run_rx);
  }
  app_builder::given(app).preview(false);
  app_builder::given(app).no_account();
  EXPECT_EQ(app::queue_horoscope_result_upload(app, id), "Horoscope upload unavailable");
}

TEST_F(HoroscopeJobsApp, RequestedUploadsResumeOneAtATimeAndOncePerRun) {
  const std::string first = finished_job(), second = finished_job();
  for (const auto& id : {first, second}) {
    auto job = stored(id);
    ASSERT_TRUE(hj::request_auto_upload(job, root));
  }
  app_builder::given(app).fresh(app_builder::Fresh::HoroscopeJobs);
  app::resume_horoscope_jobs(app);
  ASSERT_TRUE(app.horoscope.horoscope_run_rx);
  app::resume_horoscope_jobs(app);  // while that upload runs: nothing more
  settle();
  EXPECT_EQ(uploads.results().size(), 1u);
  app::resume_horoscope_jobs(app);
  settle();
  EXPECT_EQ(uploads.results().size(), 2u);
  EXPECT_EQ(app.horoscope.resumed_uploads.size(), 2u);
  app::resume_horoscope_jobs(app);
  EXPECT_FALSE(app.horoscope.horoscope_run_rx) << "each job is resumed once";
}

TEST_F(HoroscopeJobsApp, TheQueuesUploadWaitsWhileAStepHoldsTheJob) {
  const std::string id = finished_job();
  const fs::path dir = core::app_data_dir().value();
  app::register_horoscope_queue_upload();
  app::queue_horoscope_results_for_upload(app, app::Clock::now());
  auto queue = upload_queue::load_queue(dir, "u1").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  const std::string upload_id = queue.jobs[0].id;
  EXPECT_EQ(queue.jobs[0].mode, "horoscope");
  {
    const auto held = hj::lock_job("u1", id);
    std::thread([&] { (void)upload_queue::run_job(queue, dir, "u1", upload_id, *app.account.client, nullptr); }).join();
    EXPECT_EQ(queue.jobs[0].status, "pending");
    EXPECT_EQ(queue.jobs[0].attempts, 0u);
  }
  EXPECT_FALSE(upload_queue::run_job(queue, dir, "u1", upload_id, *app.account.client, nullptr));
  EXPECT_EQ(queue.jobs[0].status, "completed");
  EXPECT_EQ(uploads.results().size(), 1u);
  EXPECT_EQ(stored(id).remoteResultId, "res_1");
  // Uploaded: the scan offers nothing more, and the Horoscope upload only records the id.
  app_builder::given(app).timer(app_builder::Timer::HoroscopeUploadScanned, std::nullopt);
  app::queue_horoscope_results_for_upload(app, app::Clock::now());
  EXPECT_EQ(upload_queue::load_queue(dir, "u1").value().jobs.size(), 1u);
  upload_queue::set_mode_upload("horoscope", nullptr);
}

// The booth puts a finished card in the upload queue by itself while the guest looks at it; once
// the queue has uploaded it, the result block says so on its next draw ("Uploaded to Gallery", the
// Gallery ID and "Open share page" in place of "Saved locally" and the upload button).
TEST_F(HoroscopeJobsApp, TheResultBlockTurnsOnceTheQueueHasUploadedTheCard) {
  headless::Gui gui;
  const std::string id = finished_job();
  const fs::path dir = core::app_data_dir().value();
  app::register_horoscope_queue_upload();
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, id);
  gui.frame([&] { (void)app::horoscope_processing_view(app); });
  ASSERT_EQ(app.booth.session->phase, guest::BoothPhase::Result);
  app::queue_horoscope_results_for_upload(app, app::Clock::now());
  auto queue = upload_queue::load_queue(dir, "u1").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_FALSE(upload_queue::run_job(queue, dir, "u1", queue.jobs[0].id, *app.account.client, nullptr));

  const auto block = app::horoscope_result_block(app, false);
  EXPECT_EQ(block.remote_result_id, "res_1");
  probe_log::set_recording(true);
  gui.frame([&] { (void)views::horoscope_job::draw_result_block(block); });
  EXPECT_TRUE(probe_log::find(probe_log::Kind::Label, "Uploaded to Gallery"));
  EXPECT_TRUE(probe_log::find(probe_log::Kind::Label, "Gallery ID: res_1"));
  EXPECT_TRUE(probe_log::find(probe_log::Kind::Button, "Open share page"));
  EXPECT_FALSE(probe_log::find(probe_log::Kind::Button, "Upload Result to Gallery"));
  probe_log::set_recording(false);
  upload_queue::set_mode_upload("horoscope", nullptr);
}

TEST_F(HoroscopeJobsApp, GuestScreensAndJobCardByJobState) {
  headless::Gui gui;
  const auto job = new_job();
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, job.id);
  auto& s = *app.booth.session;

  auto view = app::horoscope_processing_view(app);
  ASSERT_TRUE(view.job);
  EXPECT_EQ(view.job->status, "captured");
  EXPECT_TRUE(view.show_run && view.run_enabled);
  app_builder::given(app).online(false);
  EXPECT_FALSE(app::horoscope_processing_view(app).run_enabled);
  app_builder::given(app).online(true);
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, result_identity::Uuid::new_v4().hyphenated());
  EXPECT_EQ(app::horoscope_processing_view(app).problem, "Local capture is missing");
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, job.id);

  // The card is made: the next draw hands the session to the result screen.
  app::start_horoscope_job(app, job.id);
  settle();
  gui.frame([&] { view = app::horoscope_processing_view(app); });
  EXPECT_EQ(s.phase, guest::BoothPhase::Result);
  EXPECT_EQ(s.result_path, hj::result_png_path(stored(job.id), root).value());
  EXPECT_FALSE(view.show_run);
  EXPECT_TRUE(app.booth.result_saved && app.results.decoration_locked);

  auto block = app::horoscope_result_block(app, false);
  EXPECT_TRUE(block.job_found && block.upload_enabled && !block.remote_result_id);
  gui.frame([&] { app::apply_horoscope_block_tap(app, views::horoscope_job::ResultBlockAction::Upload); });
  EXPECT_FALSE(app::horoscope_result_block(app, false).upload_enabled) << "while the upload runs";
  settle();
  block = app::horoscope_result_block(app, false);
  EXPECT_EQ(block.remote_result_id, "res_1");
  EXPECT_EQ(block.status_text, "Horoscope Result uploaded: res_1");

  // The Processing page lists the job; its card draws for the selected id.
  app_builder::given(app).fresh(app_builder::Fresh::HoroscopeJobs);
  app::reload_horoscope_jobs(app);
  ASSERT_EQ(app.horoscope.horoscope_jobs.size(), 1u);
  EXPECT_EQ(app.horoscope.horoscope_jobs[0].status, "uploaded");
  gui.frame([&] { app::draw_horoscope_jobs_card(app, job.id); });
  EXPECT_FALSE(app.horoscope.horoscope_job_rx) << "a card that exists offers no run";
}

// The operator leaves the booth page while the guest's card is on the result screen: the mode hands
// the card to the Gallery upload, and says so on the Horoscope status line; before the result
// screen there is nothing to hand on.
TEST_F(HoroscopeJobsApp, LeavingTheBoothPageOnTheResultQueuesTheCardsUpload) {
  headless::Gui gui;
  const std::string id = finished_job();
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, id);
  const auto& s = *app.booth.session;
  const app::ModeHooks* mode = app::session_mode_hooks(app);
  ASSERT_TRUE(mode && mode->booth_hand_off_job && mode->hand_off_result);
  EXPECT_FALSE(mode->booth_hand_off_job(app));
  gui.frame([&] { (void)app::horoscope_processing_view(app); });
  ASSERT_EQ(s.phase, guest::BoothPhase::Result);
  ASSERT_EQ(mode->booth_hand_off_job(app), id);
  mode->hand_off_result(app, id);
  EXPECT_EQ(app.horoscope.result_status, "Horoscope Result queued for Gallery upload");
  EXPECT_EQ(app.horoscope.result_status_job, id);
  settle();
  EXPECT_EQ(stored(id).remoteResultId, "res_1");
}

TEST_F(HoroscopeJobsApp, OneGalleryQrAndNoStatusOfTheGuestBefore) {
  headless::Gui gui;
  const std::string first = finished_job();
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, first);
  auto& s = *app.booth.session;
  gui.frame([&] { (void)app::horoscope_processing_view(app); });
  ASSERT_EQ(s.phase, guest::BoothPhase::Result);

  // The upload queue holds the same card: the screen draws the Horoscope block's QR only.
  app::queue_horoscope_results_for_upload(app, app::Clock::now());
  const auto queue = upload_queue::load_queue(core::app_data_dir().value(), "u1").value();
  ASSERT_EQ(queue.jobs.size(), 1u);
  ASSERT_EQ(queue.jobs[0].result_path, s.result_path.value());
  probe_log::set_recording(true);
  auto gallery_qrs = [&] {
    int n = 0;
    gui.frame([&] {
      probe_log::clear();
      app::Frame f;
      app::ResultScreenRequests out;
      guest::draw_result_screen(app, f, out);
    });
    for (const auto& item : probe_log::items()) n += item.text == "Gallery QR";
    return n;
  };
  EXPECT_EQ(gallery_qrs(), 1);
  // The block's button, pressed on the screen while online, starts the job's upload.
  const bool online = app.account.backend_online;
  app_builder::given(app).online(true);
  auto screen = [&] {  // in a window of the display's size, as the booth page draws it
    probe_log::clear();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("booth", nullptr, ImGuiWindowFlags_NoDecoration);
    app::Frame f;
    app::ResultScreenRequests out;
    guest::draw_result_screen(app, f, out);
    ImGui::End();
  };
  gui.frames(2, screen);
  const probe_log::Item* upload = probe_log::find(ui::probe::Item::Kind::Button, "Upload Result to Gallery");
  ASSERT_TRUE(upload && upload->enabled);
  gui.click(ImVec2((upload->min.x + upload->max.x) / 2, (upload->min.y + upload->max.y) / 2), screen);
  app_builder::given(app).online(online);
  EXPECT_TRUE(app.horoscope.horoscope_run_rx) << "the press started the job's upload";
  settle();
  EXPECT_EQ(gallery_qrs(), 1) << "uploaded";
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Button, "Open share page"));
  probe_log::set_recording(false);
  EXPECT_EQ(app::horoscope_result_block(app, false).status_text, "Horoscope Result uploaded: res_1");

  // NEW SESSION: the ended session's upload text, then the next guest's capture. Their screens
  // show none of it, nor a late message about the first job; the Processing page keeps it.
  app::queue_horoscope_upload(app, first);
  EXPECT_EQ(app.horoscope.result_status, "Horoscope Result already uploaded");
  app_builder::given(app).guest_at_capture(guest::BoothMode::Horoscope);
  EXPECT_EQ(app::horoscope_processing_view(app).status_text, "") << "before the capture";
  app_builder::given(app).guest_processing(guest::BoothMode::Horoscope, new_job().id);
  const auto& next = *app.booth.session;
  EXPECT_EQ(app::horoscope_processing_view(app).status_text, "");
  EXPECT_EQ(app::horoscope_result_block(app, false).status_text, "");
  app::start_horoscope_job(app, first);
  settle();
  EXPECT_EQ(app.horoscope.result_status.rfind("Horoscope " + first + ": ", 0), 0u);
  EXPECT_EQ(app::horoscope_processing_view(app).status_text, "");
  app::start_horoscope_job(app, *next.job_id);
  settle();
  views::horoscope_job::ProcessingView view;
  gui.frame([&] { view = app::horoscope_processing_view(app); });
  EXPECT_EQ(view.status_text.rfind("Horoscope " + *next.job_id + ": Card saved: ", 0), 0u) << view.status_text;
}

TEST_F(HoroscopeJobsApp, TheGuestAfterACaptureGetsANewRound) {
  nlohmann::json ev = {{"id", "ev-1"}, {"boothSettings", {{"enabledModes", {"horoscope"}}}}};
  app_builder::given(app).events({ev}).active_event("ev-1");
  app::start_booth_session(app, ev, {});
  horoscope::HoroscopeCatalog catalog;
  catalog.decks = {{"tarot-major", "Major", true, {{"star", "ดวงดาว", "female"}, {"sun", "ดวงอาทิตย์", "male"}}}};
  app_builder::given(app).horoscope_catalog(catalog);

  // The round of a guest who chose a card but has not been photographed stays.
  auto chosen = stored(new_job().id).round;
  chosen.id = result_identity::Uuid::new_v4().hyphenated();
  app_builder::given(app).horoscope_round(chosen);
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  EXPECT_EQ(app.horoscope.horoscope_round->id, chosen.id);

  // A captured round (the last guest's, kept in memory or loaded again) gives way to a new one.
  const auto captured = stored(new_job().id).round;
  app_builder::given(app).horoscope_round(captured).birthday_typed("02-29");
  app::ensure_horoscope_round(app);
  ASSERT_TRUE(app.horoscope.horoscope_round);
  EXPECT_NE(app.horoscope.horoscope_round->id, captured.id);
  EXPECT_FALSE(app.horoscope.horoscope_round->selectedCard);
  EXPECT_EQ(app.horoscope.horoscope_round->eventId, "ev-1");
  EXPECT_EQ(app.booth.birthday_text, "");
  EXPECT_EQ(app.horoscope.horoscope_status, "");
  EXPECT_EQ(stored(captured.id).round.id, captured.id) << "the captured job is left as it was";
}

}  // namespace
