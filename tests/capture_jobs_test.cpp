// The guest capture job and the Result composition job, end to end: a stand-in camera, a real
// Template store, Results folder and upload queue in a temporary data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/steps.h"
#include "core.h"
#include "headless.h"
#include "image/codec.h"
#include "template_store_fixture.h"
#include "upload_queue.h"
#include "views/booth_page.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;
namespace tsf = template_store_fixture;

nlohmann::json event() {
  return {{"id", "ev-1"},
          {"name", "Party"},
          {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {tsf::kIdA}}}}};
}

std::vector<std::uint8_t> camera_jpeg() {
  return image::encode_jpeg(image::RgbaImage(640, 480, 200, 120, 40, 255)).value();
}

struct CaptureJobs : ::testing::Test, tsf::StoreFixture {
  headless::Gui gui;  // result textures are made while it exists (no GPU)
  app::App app;
  std::atomic<int> shots{0};
  app::Instant now = app::Clock::now();

  void SetUp() override {
    put(tsf::kIdA, tsf::doc_named(tsf::kIdA, "Strip"));  // two shots
    app.shell.page_id = "booth";
    app.account.account_id = account;
    app.account.account_name = "Booth Account";
    app.account.events = {event()};
    app.account.active_event_id = "ev-1";
    app.results.capture_photo = [this](const std::optional<std::string>&, camera::WebcamResolution) {
      ++shots;
      return core::Result<std::vector<std::uint8_t>>(camera_jpeg());
    };
    app::start_booth_session(app, event(), {});
    session().mode = BoothMode::Photo;
    session().phase = BoothPhase::Templates;
  }

  guest::BoothSession& session() { return *app.booth.session; }

  // Polls the per-frame steps until the job's slot is empty (the worker sends exactly one message).
  void finish(auto& slot, void (*poll)(app::App&, app::Frame&)) {
    for (int i = 0; i < 2000 && slot; ++i) {
      app::Frame f;
      f.now = now;
      poll(app, f);
      if (slot) std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(slot) << "the job sent no message";
  }
  void take_photo() {
    app::start_capture(app);
    finish(app.results.capture_rx, app::poll_capture_rx);
  }

  std::vector<upload_queue::UploadJob> queued() {
    return upload_queue::load_queue(core::app_data_dir().value(), account).value().jobs;
  }
};

TEST_F(CaptureJobs, PhotoSessionEndsInSavedComposedResultQueuedAndShown) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));

  take_photo();
  EXPECT_EQ(app.shell.status, "Captured 1/2");
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_TRUE(app.booth.capture_countdown_deadline.has_value()) << "pause before the second shot";
  EXPECT_FALSE(app.results.shown_result);
  EXPECT_FALSE(app.booth.capture_in_flight);

  take_photo();
  EXPECT_EQ(shots.load(), 2);
  EXPECT_EQ(app.shell.status, "Result saved locally");
  ASSERT_EQ(session().phase, BoothPhase::Result);
  ASSERT_TRUE(app.results.shown_result);
  const results::SavedResult& saved = *app.results.shown_result;
  EXPECT_TRUE(std::filesystem::is_regular_file(saved.resultPath));
  EXPECT_EQ(session().result_path, saved.resultPath);
  EXPECT_EQ(saved.originalPaths.size(), 2u);
  EXPECT_TRUE(app.results.result_texture) << "the Result picture is on show";
  EXPECT_FALSE(app.booth.capture_countdown_deadline.has_value());
  EXPECT_TRUE(app.booth.after_last_photo_until.has_value());

  auto jobs = queued();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, saved.id);
  EXPECT_EQ(jobs[0].event_id, "ev-1");
  EXPECT_EQ(jobs[0].template_id, tsf::kIdA);
  EXPECT_EQ(jobs[0].result_path, saved.resultPath);

  // The result screen shows it once the pause after the last photo has passed: the idle time
  // starts, and the queued job's gallery QR code is drawn.
  app::Frame f;
  f.now = *app.booth.after_last_photo_until + 1ms;
  gui.frames(2, [&] { app::draw_booth_page(app, f, false); });
  EXPECT_EQ(app.booth.result_shown_at, f.now);
  EXPECT_EQ(app.results.gallery_qr_renders, 1u);
  EXPECT_NE(app.results.gallery_qr_link.find(saved.shareCode), std::string::npos);
}

TEST_F(CaptureJobs, ADoubleTapRunsOneCameraOperation) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  app.results.capture_photo = [this, released](const std::optional<std::string>&, camera::WebcamResolution) {
    ++shots;
    released.wait();
    return core::Result<std::vector<std::uint8_t>>(camera_jpeg());
  };
  app::start_capture(app);
  ASSERT_TRUE(app.results.capture_rx);
  app::start_capture(app);       // the second tap while the first photo is being taken
  app::request_booth_capture(app);  // and through the capture screen's starter
  release.set_value();
  finish(app.results.capture_rx, app::poll_capture_rx);
  EXPECT_EQ(shots.load(), 1);
  EXPECT_EQ(session().captures.size(), 1u);
  EXPECT_EQ(app.shell.status, "Captured 1/2");
}

TEST_F(CaptureJobs, RefusalsAndFailuresOfTheCaptureStarter) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));

  // A camera test holds the camera.
  auto test_tx = app::refill(app.camera.camera_test_rx);
  app::start_capture(app);
  EXPECT_EQ(app.shell.status, "Wait for the camera test to finish before shooting");
  EXPECT_FALSE(app.results.capture_rx);
  app.camera.camera_test_rx.reset();

  // Without a chosen Template, or signed out: silent.
  app.shell.status.clear();
  auto chosen = session().template_id;
  session().template_id.reset();
  app::start_capture(app);
  session().template_id = chosen;
  app.account.account_id.reset();
  app::start_capture(app);
  app.account.account_id = account;
  EXPECT_EQ(app.shell.status, "");
  EXPECT_FALSE(app.results.capture_rx);

  // The camera fails: the booth is free again and no photo is recorded, no retry is armed.
  app.results.capture_photo = [](const std::optional<std::string>&, camera::WebcamResolution) {
    return core::Result<std::vector<std::uint8_t>>(core::fail_other("camera did not return a valid JPEG"));
  };
  take_photo();
  EXPECT_EQ(app.shell.status, "Capture failed: camera did not return a valid JPEG");
  EXPECT_FALSE(app.booth.capture_in_flight);
  EXPECT_FALSE(app.booth.capture_countdown_deadline.has_value());
  EXPECT_TRUE(session().captures.empty());
}

TEST_F(CaptureJobs, MissingTemplateFailsTheFinalShotWithoutLosingTheSession) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 1));
  std::filesystem::remove_all(folder());  // the Template was removed from this computer
  take_photo();
  EXPECT_TRUE(app.shell.status.starts_with("Capture failed: ")) << app.shell.status;
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_TRUE(queued().empty());
}

TEST_F(CaptureJobs, DeferredTemplateIsComposedAfterTheChoice) {
  ASSERT_TRUE(guest::start_deferred_capture(session(), tsf::kIdA, 2));
  take_photo();
  take_photo();
  ASSERT_EQ(session().phase, BoothPhase::ResultTemplate);
  EXPECT_FALSE(app.results.shown_result) << "nothing is composed before the Template is chosen";
  EXPECT_TRUE(queued().empty());

  ASSERT_TRUE(guest::choose_deferred_template(session(), tsf::kIdA, 2));
  app::start_compose_result(app);
  ASSERT_TRUE(app.results.compose_result_rx);
  app::start_compose_result(app);  // a second request while the first runs does nothing
  finish(app.results.compose_result_rx, app::poll_compose_result_rx);
  EXPECT_EQ(app.shell.status, "Result composed");
  ASSERT_EQ(session().phase, BoothPhase::Result);
  ASSERT_TRUE(app.results.shown_result);
  EXPECT_EQ(session().result_path, app.results.shown_result->resultPath);
  EXPECT_TRUE(app.booth.result_shown_at.has_value());
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].template_id, tsf::kIdA);
}

TEST_F(CaptureJobs, ComposedResultsAreCheckedAgainstAccountEventAndTemplate) {
  // No Template chosen.
  session().phase = BoothPhase::Processing;
  session().mode = BoothMode::Photo;
  app::start_compose_result(app);
  EXPECT_EQ(app.shell.status, "Choose a Template before composing the Result");
  EXPECT_FALSE(app.results.compose_result_rx);

  results::SavedResult saved{"res-1", "img_1234", "abcdefghijklmnopqrstu", data.path() / "result.png", {}};
  app::Frame f;
  f.now = now;
  app.shell.status = "before";
  app::apply_composed_result(app, f, app::ComposedResult{"someone-else", "ev-1", saved});
  app::apply_composed_result(app, f, app::ComposedResult{account, "ev-other", saved});
  EXPECT_EQ(app.shell.status, "before");
  EXPECT_EQ(session().phase, BoothPhase::Processing);
  EXPECT_FALSE(app.results.shown_result);

  app::apply_composed_result(app, f, std::unexpected(std::string("Template(missing)")));
  EXPECT_EQ(app.shell.status, "Could not compose Result: Template(missing)");

  // A Result the queue refuses (no files) is still shown, with the queue's text.
  app::apply_composed_result(app, f, app::ComposedResult{account, "ev-1", saved});
  EXPECT_EQ(session().phase, BoothPhase::Result);
  EXPECT_TRUE(app.results.shown_result);
  EXPECT_EQ(app.shell.status, "Could not queue Result: Incomplete local Result");
}

}  // namespace
