// The guest capture job and the Result composition job, end to end: a stand-in camera, a real
// Template store, Results folder and upload queue in a temporary data folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>

#include <sys/stat.h>

#include "app/booth_page.h"
#include "app/capture_screen.h"
#include "app/construct.h"
#include "app/guest_choice.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/jobs_compose.h"
#include "app/modes/animated/animated_mode.h"
#include "app/modes/face_swap/face_swap_mode.h"
#include "app/modes/horoscope/horoscope_mode.h"
#include "app/modes/photo/photo_mode.h"
#include "app/modes/studio/jobs_studio.h"
#include "app/modes/studio/studio_mode.h"
#include "app/modes/video_ai/video_ai_mode.h"
#include "app/steps.h"
#include "app_test_util.h"
#include "base/fsutil.h"
#include "cloud/event_settings.h"
#include "core/core.h"
#include "headless.h"
#include "image/codec.h"
#include "mount_test_support.h"
#include "platform/process.h"
#include "platform/synthetic_camera.h"
#include "queue_look_wait.h"
#include "results/result_identity.h"
#include "store/crash_log.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "template_store_fixture.h"
#include "test_support.h"
#include "ui/widgets.h"
#include "uploads/upload_queue.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothMode;
using guest::BoothPhase;
namespace tsf = template_store_fixture;

nlohmann::json capture_event() {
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
    app_builder::given(app)
        .on_page("booth")
        .signed_in(account, "Booth Account")
        .events({capture_event()})
        .active_event("ev-1");
    app_builder::given(app).photo_capturer([this](const std::optional<std::string>&, camera::WebcamResolution) {
      ++shots;
      return core::Result<std::vector<std::uint8_t>>(camera_jpeg());
    });
    app::start_booth_session(app, capture_event(), {});
    ASSERT_EQ(session().phase, BoothPhase::Templates);  // one mode: its Template choice first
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
  gui.frames(2, [&] {
    queue_look_wait::settle(app.results.upload_look);  // the queued job is looked up on a worker
    app::draw_booth_page(app, f, false);
  });
  EXPECT_EQ(app.booth.result_shown_at, f.now);
  EXPECT_EQ(app.results.gallery_qr_renders, 1u);
  EXPECT_NE(app.results.gallery_qr_link.find(saved.shareCode), std::string::npos);
}

TEST_F(CaptureJobs, ADoubleTapRunsOneCameraOperation) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  app_builder::given(app).photo_capturer([this, released](const std::optional<std::string>&, camera::WebcamResolution) {
    ++shots;
    released.wait();
    return core::Result<std::vector<std::uint8_t>>(camera_jpeg());
  });
  app::start_capture(app);
  ASSERT_TRUE(app.results.capture_rx);
  app::start_capture(app);          // the second tap while the first photo is being taken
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
  app_builder::given(app).running(app_builder::Job::CameraTest, false);

  // Without a chosen Template, or signed out: silent.
  app::set_status(app, "");
  app_builder::given(app).template_dropped();
  app::start_capture(app);
  app_builder::given(app).guest_at_capture(BoothMode::Photo, tsf::kIdA, 2);
  app_builder::given(app).no_account();
  app::start_capture(app);
  app_builder::given(app).account_id(account);
  EXPECT_EQ(app.shell.status, "");
  EXPECT_FALSE(app.results.capture_rx);

  // The camera fails: the booth is free again and no photo is recorded, no retry is armed (the
  // pause waits for the guest's button).
  app_builder::given(app).photo_capturer([](const std::optional<std::string>&, camera::WebcamResolution) {
    return core::Result<std::vector<std::uint8_t>>(core::fail_other("camera did not return a valid JPEG"));
  });
  take_photo();
  EXPECT_EQ(app.shell.status, "Capture failed: camera did not return a valid JPEG");
  EXPECT_FALSE(app.booth.capture_in_flight);
  ASSERT_TRUE(app.booth.capture_countdown_deadline.has_value());
  EXPECT_FALSE(app.booth.capture_countdown_deadline->starts_by_itself);
  EXPECT_FALSE(app.booth.capture_countdown_deadline->fired);
  EXPECT_TRUE(session().captures.empty());
}

TEST_F(CaptureJobs, MissingTemplateFailsTheFinalShotWithoutLosingTheSession) {
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 1));
  std::filesystem::remove_all(folder());  // the Template was removed from this computer
  take_photo();
  EXPECT_EQ(app.shell.status, "Could not save Result: Template is not on this computer");
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_TRUE(queued().empty());
}

// The disk fills up during a visit: the guest reads a plain sentence (no error's inner name) and can
// take the shot again, the log keeps the whole error with its priority, the earlier Result stays and
// no half-written one is left; once there is room again the next shot saves.
TEST_F(CaptureJobs, AFullDiskFailsTheSaveWithAPlainTextAndTheNextShotSaves) {
  namespace fs = std::filesystem;
  const fs::path root = results::results_folder().value();
  auto disk = mount_test::PrivateMount::make(mount_test::PrivateMount::Kind::Tmpfs, root, 4u << 20);
  MOUNT_OR_SKIP(disk, "a small file system");
  crash_log::init();
  // A visit of the two-photo strip up to its last photo.
  auto visit = [&] {
    app::start_booth_session(app, capture_event(), {});
    ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));
    take_photo();
    ASSERT_EQ(app.shell.status, "Captured 1/2");
  };
  auto listed = [&] { return results::list_results(root, account, "ev-1").value().size(); };
  visit();
  take_photo();
  ASSERT_EQ(app.shell.status, "Result saved locally");

  visit();
  {
    std::ofstream filler(root / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  ::testing::internal::CaptureStderr();
  struct stat st {};
  ASSERT_EQ(::fstat(2, &st), 0);
  test_support::ScopedEnv journal("JOURNAL_STREAM", std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
  take_photo();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.shell.status.starts_with("Could not save Result: Could not write result.png: ")) << app.shell.status;
  EXPECT_NE(app.shell.status.find("No space left on device"), std::string::npos) << app.shell.status;
  EXPECT_EQ(app.shell.status.find("Io("), std::string::npos) << app.shell.status;
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_EQ(session().captures.size(), 1u);  // "PHOTO 2/2" again
  EXPECT_FALSE(app.booth.capture_in_flight);
  const std::string logged = "result-save: Could not save Result of Event ev-1 with Template " +
                             std::string(tsf::kIdA) + ": Io(Could not write result.png: ";
  EXPECT_TRUE(err.starts_with("<3>")) << err;
  EXPECT_NE(err.find(logged), std::string::npos) << err;
  const auto rows = app_test::crash_rows(core::app_data_dir().value() / "brivantis.db");
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows.back().starts_with("result-save|Could not save Result of Event ev-1")) << rows.back();
  // The earlier Result is there, nothing of the failed one.
  EXPECT_EQ(listed(), 1u);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(root / account / "ev-1")) {
    ++entries;
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
  EXPECT_EQ(entries, 1u);

  // Room again: the guest's shot again saves, and so does the next visit.
  fs::remove(root / "filler");
  take_photo();
  EXPECT_EQ(app.shell.status, "Result saved locally");
  EXPECT_EQ(session().phase, BoothPhase::Result);
  visit();
  take_photo();
  EXPECT_EQ(app.shell.status, "Result saved locally");
  EXPECT_EQ(listed(), 3u);
}

// A visit whose shot cannot be taken (no camera) or whose Result cannot be saved (its Template left
// the store) shows the text, keeps the photos taken, starts no shot by itself however long the
// booth waits, and is usable again: the take-photo button tries again and BACK leaves the screen.
TEST_F(CaptureJobs, NoCameraOrMissingTemplateShowsItsTextAndLeavesTheBoothUsable) {
  struct Case {
    const char* name;
    bool camera;
    std::size_t photos_kept;
    const char* text;
  };
  const Case cases[] = {
      {"no camera", false, 0, "Capture failed: No camera found"},
      {"Template missing", true, 1, "Could not save Result: Template is not on this computer"},
  };
  app_builder::given(app)
      .photo_capturer(nullptr)  // the real camera path
      .timing([](auto& t) {
        t.nextPhotoMode = "auto";
        t.getReadyDelaySec = 1;
        t.countdownTimerSec = 1;
        t.betweenPhotosSec = 1;
      });
  auto tick = [&](bool take = false) {
    app::Frame f;
    f.now = now;
    return app::capture_tick(app, f, now, {.take_photo = take});
  };
  // Pause, countdown, shot, and its message: one second a step.
  auto shoot = [&] {
    for (int step = 0; step < 4 && !app.results.capture_rx; ++step) {
      tick();
      now += 1s;
    }
    ASSERT_TRUE(app.results.capture_rx) << "no shot was started";
    finish(app.results.capture_rx, app::poll_capture_rx);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.camera && std::filesystem::exists("/dev/video0")) continue;  // this machine has a camera
    test_support::ScopedEnv camera(platform::kSyntheticCameraVar,
                                   c.camera ? std::optional<std::string>("sizes=640x480") : std::nullopt);
    put(tsf::kIdA, tsf::doc_named(tsf::kIdA, "Strip"));  // two shots
    app_builder::given(app).capture_pause(std::nullopt).guest_at_capture(BoothMode::Photo, tsf::kIdA, 2);
    if (c.camera) {
      shoot();
      ASSERT_EQ(app.shell.status, "Captured 1/2");
      std::filesystem::remove_all(folder());  // the Template leaves this computer before the last photo
    }
    shoot();
    EXPECT_EQ(app.shell.status, c.text);
    EXPECT_EQ(session().phase, BoothPhase::Capture);
    EXPECT_EQ(session().captures.size(), c.photos_kept);
    for (int i = 0; i < 120; ++i, now += 250ms) {
      auto r = tick();
      ASSERT_FALSE(app.results.capture_rx) << "a shot started by itself";
      ASSERT_FALSE(r.countdown_number);
      ASSERT_TRUE(r.take_button);
    }
    EXPECT_EQ(app.shell.status, c.text);
    EXPECT_EQ(tick(true).countdown_number, 1) << "the button tries again";
    now += 1s;
    tick();
    ASSERT_TRUE(app.results.capture_rx);
    finish(app.results.capture_rx, app::poll_capture_rx);
    EXPECT_EQ(app.shell.status, c.text) << "the same fault, again only once";
    app::Frame f;
    f.now = now;
    app::booth_back_pressed(app, f);
    EXPECT_EQ(session().phase, BoothPhase::Templates);
    EXPECT_TRUE(session().captures.empty());
    EXPECT_EQ(app.shell.status, "") << "the capture screen's text leaves with it";
    if (!c.camera) continue;
    app::pick_template(app, tsf::kIdA);  // the missing Template, tapped again
    EXPECT_EQ(app.shell.status, "Template is not downloaded");
    EXPECT_EQ(session().phase, BoothPhase::Templates);
  }
}

// Preview mode: the booth offers what the active sample Event enables and selects, and the last
// photo composes the Result from the sample Template, which lives in no Template store.
TEST_F(CaptureJobs, PreviewVisitFollowsTheSampleEventAndComposesItsResult) {
  app = app::new_app(true);
  app_builder::given(app).on_page("booth").photo_capturer(
      [](const std::optional<std::string>&, camera::WebcamResolution) {
        return core::Result<std::vector<std::uint8_t>>(camera_jpeg());
      });
  app::ensure_preview_session(app);
  ASSERT_TRUE(app.booth.session);
  const nlohmann::json& event = *app::booth_active_event(app);
  const guest::BoothConfig& config = session().config;
  EXPECT_EQ(config.event_id, event["id"]);
  std::vector<BoothMode> modes;
  for (auto m : event_settings::booth_entry_plan(event, 0).modes) modes.push_back(static_cast<BoothMode>(m));
  EXPECT_EQ(config.enabled_modes, modes);
  EXPECT_EQ(config.show_mode_chooser, modes.size() > 1);
  const auto ids = event["boothSettings"]["photoTemplateIds"].get<std::vector<std::string>>();
  EXPECT_EQ(config.photo_template_ids, ids);
  EXPECT_EQ(session().phase, BoothPhase::Home);

  ASSERT_TRUE(guest::select_booth_mode(session(), BoothMode::Photo));
  auto cards = app::template_grid_entries(app, config.photo_template_ids);
  ASSERT_EQ(cards.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(cards[i]["id"], ids[i]);
    EXPECT_TRUE(cards[i].contains("slots")) << "the card shows the sample Template, not its bare id";
  }
  app::pick_template(app, ids.back());
  ASSERT_EQ(session().phase, BoothPhase::Capture) << app.shell.status;
  const auto shots = session().shot_count;
  for (std::uint64_t i = 0; i < shots; ++i) take_photo();
  ASSERT_EQ(app.shell.status, "Result saved locally");
  ASSERT_EQ(session().phase, BoothPhase::Result);
  ASSERT_TRUE(app.results.shown_result);
  auto bytes = fsutil::read_file(app.results.shown_result->resultPath, 64 << 20, "too large").value();
  auto composed = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).value();
  const nlohmann::json* sample = nullptr;
  for (const auto& t : app.templates.local_templates)
    if (t["id"] == ids.back()) sample = &t;
  ASSERT_TRUE(sample);
  EXPECT_EQ(composed.width, (*sample)["width"].get<std::uint32_t>());
  EXPECT_EQ(composed.height, (*sample)["height"].get<std::uint32_t>());
  EXPECT_TRUE(app.results.result_texture);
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

// A queue that cannot be read when the composed Result is queued is passed over in silence: the
// Result is shown with "Result composed", not a save failure.
TEST_F(CaptureJobs, AnUnreadableQueueLeavesTheComposedResultsStatusAlone) {
  ASSERT_TRUE(store::put_setting(upload_queue::queue_key(*core::app_data_dir(), account).value(), "{not json"));
  ASSERT_TRUE(guest::start_deferred_capture(session(), tsf::kIdA, 2));
  take_photo();
  take_photo();
  ASSERT_TRUE(guest::choose_deferred_template(session(), tsf::kIdA, 2));
  app::start_compose_result(app);
  finish(app.results.compose_result_rx, app::poll_compose_result_rx);
  EXPECT_EQ(app.shell.status, "Result composed");
  EXPECT_EQ(session().phase, BoothPhase::Result);
}

// The workers hand the Result's picture over at the preview size; the apply steps only upload it
// and read no file themselves.
TEST_F(CaptureJobs, WorkersPrepareTheResultPictureAndApplyStepsOnlyUploadIt) {
  app::CaptureRequest req;
  req.account_id = account;
  req.event_id = "ev-1";
  req.template_id = tsf::kIdA;
  req.share_origin = app::default_share_origin();
  req.captures = {camera_jpeg()};  // the Template's first photo; this is its second
  req.final_shot = true;
  req.capture_photo = app.results.capture_photo;
  req.mode_work = app::photo_capture_work();
  auto out = app::run_capture(req);
  ASSERT_TRUE(out) << out.error();
  ASSERT_TRUE(out->saved_result);
  ASSERT_TRUE(out->result_preview);
  EXPECT_EQ(std::max(out->result_preview->width, out->result_preview->height), 800u);
  EXPECT_EQ(out->result_preview->pixels.size(), out->result_preview->byte_size());

  auto composed = app::compose_result_worker(
      {account, "ev-1", tsf::kIdA, {camera_jpeg(), camera_jpeg()}, app::default_share_origin()});
  ASSERT_TRUE(composed) << composed.error();
  ASSERT_TRUE(composed->preview);
  EXPECT_EQ(composed->preview->width, out->result_preview->width);
  EXPECT_EQ(composed->preview->height, out->result_preview->height);

  app::Frame f;
  f.now = now;
  // The composed picture is on disk, but without the worker's picture no texture is made.
  app::ComposedResult bare = *composed;
  bare.preview.reset();
  app_builder::given(app).guest_processing(BoothMode::Photo, std::nullopt, {"jpeg", "jpeg"}, tsf::kIdA);
  app::apply_composed_result(app, f, bare);
  EXPECT_TRUE(app.results.shown_result);
  EXPECT_FALSE(app.results.result_texture);
  app_builder::given(app).guest_processing(BoothMode::Photo, std::nullopt, {"jpeg", "jpeg"}, tsf::kIdA);
  app::apply_composed_result(app, f, *composed);
  ASSERT_TRUE(app.results.result_texture);
  EXPECT_EQ(app.results.result_texture->width(), static_cast<int>(composed->preview->width));
  EXPECT_EQ(app.results.result_texture->height(), static_cast<int>(composed->preview->height));
}

TEST_F(CaptureJobs, ComposedResultsAreCheckedAgainstAccountEventAndTemplate) {
  // No Template chosen.
  app_builder::given(app).guest_processing(BoothMode::Photo, std::nullopt, {"jpeg"}, tsf::kIdA).template_dropped();
  app::start_compose_result(app);
  EXPECT_EQ(app.shell.status, "Choose a Template before composing the Result");
  EXPECT_FALSE(app.results.compose_result_rx);

  results::SavedResult saved{"res-1", "img_1234", "abcdefghijklmnopqrstu", data.path() / "result.png", {}};
  app::Frame f;
  f.now = now;
  app::set_status(app, "before");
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

TEST_F(CaptureJobs, CameraTestPhotoFitsEightHundredAndWaitsForTheRecording) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  } cases[] = {{4000, 3000, 800, 600}, {400, 300, 800, 600}, {1080, 1920, 450, 800}, {800, 800, 800, 800}};
  for (const auto& c : cases) {
    auto [w, h] = app::fit_within(c.w, c.h, 800);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  // A small photo is enlarged: the operator always sees the same size.
  app::PhotoCapturer small = [](const std::optional<std::string>&, camera::WebcamResolution) {
    return core::Result<std::vector<std::uint8_t>>(
        image::encode_jpeg(image::RgbaImage(400, 300, 9, 9, 9, 255)).value());
  };
  auto picture = app::camera_test_worker(std::nullopt, camera::WebcamResolution::P720, small);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width, 800u);
  EXPECT_EQ(picture->height, 600u);
  EXPECT_EQ(picture->pixels.size(), 800u * 600u * 4u);

  auto recording = app::refill(app.animated.recording_rx);
  app::start_camera_test_photo(app);
  EXPECT_EQ(app.camera.camera_status, "Wait for the recording to finish");
  EXPECT_FALSE(app.camera.camera_test_rx);
  app_builder::given(app).idle(app_builder::Job::Recording).status_line(app_builder::Line::Camera, "");
  auto insta = app::refill(app.camera.insta360_rx);  // an Insta360 command holds the camera: silent
  app::start_camera_test_photo(app);
  EXPECT_EQ(app.camera.camera_status, "");
  EXPECT_FALSE(app.camera.camera_test_rx);
  app_builder::given(app).running(app_builder::Job::Insta360, false).camera_test_photo();
  app::start_camera_test_photo(app);
  EXPECT_EQ(app.camera.camera_status, "Capturing test photo\u2026");
  EXPECT_FALSE(app.camera.camera_test_texture) << "the old test photo is dropped";
  finish(app.camera.camera_test_rx, app::poll_camera_test_rx);
  EXPECT_EQ(app.camera.camera_status, "Test photo captured");
}

TEST_F(CaptureJobs, StudioCaptureStartsOnlyWhenEverythingIsFreeAndStoresTheOriginal) {
  app_builder::given(app).active_event("ev-1").studio_capture_format(studio_store::CaptureFormat::Jpeg);
  const app::StudioArea& st = app.studio;
  // Silent whenever something is missing or busy.
  struct Case {
    const char* what;
    std::function<void()> setup, undo;
  };
  std::optional<app::Sender<app::WorkerResult<app::CaptureOutcome>>> capture;
  std::optional<app::Sender<app::WorkerResult<std::filesystem::path>>> recording;
  const Case cases[] = {
      {"no Event", [&] { app_builder::given(app).active_event(""); },
       [&] { app_builder::given(app).active_event("ev-1"); }},
      {"signed out", [&] { app_builder::given(app).no_account(); },
       [&] { app_builder::given(app).account_id(account); }},
      {"RAW from a webcam", [&] { app_builder::given(app).studio_capture_format(studio_store::CaptureFormat::Raw); },
       [&] { app_builder::given(app).studio_capture_format(studio_store::CaptureFormat::Jpeg); }},
      {"guest capture", [&] { capture = app::refill(app.results.capture_rx); },
       [&] { app_builder::given(app).idle(app_builder::Job::Capture); }},
      {"recording", [&] { recording = app::refill(app.animated.recording_rx); },
       [&] { app_builder::given(app).idle(app_builder::Job::Recording); }},
  };
  for (const Case& c : cases) {
    c.setup();
    app::start_studio_capture(app);
    EXPECT_FALSE(st.originals_rx) << c.what;
    EXPECT_EQ(st.studio_status, "") << c.what;
    c.undo();
  }

  // Without a Studio store on this computer the capture reports it.
  app::start_studio_capture(app);
  EXPECT_EQ(st.studio_status, "Capturing Studio original\u2026");
  // The guest capture waits for it.
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 2));
  app::start_capture(app);
  EXPECT_EQ(app.shell.status, "Wait for Studio to finish saving the original");
  finish(st.originals_rx, app::poll_studio_originals_rx);
  EXPECT_EQ(st.studio_status, "Studio original: Studio originals are not available on this computer");

  // With a store, the fitted JPEG becomes a new original of the active Event.
  std::vector<std::uint8_t> stored;
  app_builder::given(app).studio_store(
      [&]() -> core::Result<std::filesystem::path> { return data.path(); },
      [&](const std::filesystem::path&, const std::string& a, const std::string& e,
          std::span<const std::uint8_t> jpeg) -> core::Result<studio_store::Original> {
        EXPECT_EQ(a, account);
        EXPECT_EQ(e, "ev-1");
        stored.assign(jpeg.begin(), jpeg.end());
        studio_store::Original o;
        o.id = "orig-1";
        o.filename = "capture.jpg";
        return o;
      },
      [](auto&&...) -> core::Result<studio_store::Original> { return studio_store::Original{}; });
  app::start_studio_capture(app);
  finish(st.originals_rx, app::poll_studio_originals_rx);
  EXPECT_EQ(st.studio_status, "Saved Studio original: capture.jpg");
  EXPECT_EQ(st.originals_event, "") << "the page lists the Event again";
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(shots.load(), 1);
}

TEST_F(CaptureJobs, AnimatedAndModeCapturesRefuseWithTheirTexts) {
  app_builder::given(app)
      .no_session()
      .guest_at_capture(BoothMode::Animated, tsf::kIdA)
      .capture_pause(capture_pacing::CaptureTimer{});
  auto test_tx = app::refill(app.camera.camera_test_rx);
  app::start_capture(app);
  EXPECT_EQ(app.shell.status, "Wait for the active camera operation to finish");
  EXPECT_FALSE(app.booth.capture_countdown_deadline) << "no automatic retry";
  app_builder::given(app).running(app_builder::Job::CameraTest, false);
  guest::step_back(session());  // back to the Template choice
  app::start_capture(app);
  EXPECT_EQ(app.shell.status, "Animated recording is not ready");
  // Without a chosen Template the recording starts and fails: back to capture with the retake delay.
  app_builder::given(app).guest_at_capture(BoothMode::Animated, tsf::kIdA).template_dropped();
  app::set_status(app, "");
  app::start_capture(app);
  EXPECT_EQ(session().phase, BoothPhase::Processing);
  ASSERT_TRUE(app.animated.recording_stop_flag);
  EXPECT_EQ(app.shell.status, "");
  finish(app.animated.recording_rx, app::poll_recording_rx);
  EXPECT_EQ(session().phase, BoothPhase::Capture);
  EXPECT_EQ(app.shell.status, "Could not save recording: Select an Animated Template");
  EXPECT_FALSE(app.animated.recording_stop_flag);
  EXPECT_TRUE(app.booth.capture_countdown_deadline) << "the retake delay";
  EXPECT_EQ(shots.load(), 0);

  // The mode jobs' workers end with their own texts while their stores are missing.
  app::CaptureRequest req;
  req.capture_photo = app.results.capture_photo;
  req.final_shot = true;
  for (auto [mode, work, text] :
       {std::tuple{BoothMode::FaceSwap, app::face_swap_capture_work(std::nullopt), "Face Swap Style unavailable"},
        std::tuple{BoothMode::Horoscope, app::horoscope_capture_work(std::nullopt), "Horoscope round missing"},
        std::tuple{BoothMode::ReviewAi, app::video_ai_capture_work(std::nullopt), "Video AI settings missing"}}) {
    req.mode = mode;
    req.mode_work = work;
    auto out = app::run_capture(req);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), text);
  }
}

// The whole photo visit with the synthetic camera: one shot, the composed Result on the
// result screen with its gallery QR code (decoded back to the Result link), then the idle timeout
// back to the welcome screen.
std::string decode_qr(const image::RgbaImage& picture, const std::filesystem::path& folder) {
  const auto file = folder / "qr-check.png";
  auto png = image::encode_png(picture).value();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  auto run = platform::run_process({"zbarimg", "--raw", "-q", file.string()});
  if (!run || run->exit_code != 0) return "";
  std::string text = run->stdout_data;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_F(CaptureJobs, SyntheticCameraVisitsEndOnTheResultScreenAndReturnToWelcome) {
  REQUIRE_AVAILABLE(platform::program_available("zbarimg"), "zbarimg not installed");
  test_support::ScopedEnv camera(platform::kSyntheticCameraVar, "sizes=1280x720");
  app_builder::given(app).photo_capturer(nullptr);  // the real capture path, on the synthetic camera
  tsf::Json doc = tsf::doc_named(tsf::kIdA, "With QR");
  doc["shotCount"] = 1;
  doc["slots"] = tsf::Json::array({tsf::Json{{"x", 10}, {"y", 10}, {"width", 200}, {"height", 150}}});
  doc["imageLayers"] =
      tsf::Json::array({tsf::Json{{"id", "qr-1"},
                                  {"kind", "qr"},
                                  {"x", 290},
                                  {"y", 40},
                                  {"width", 300},
                                  {"height", 300},
                                  {"imageUrl", "assets/base.png"}}});  // a package names a file for every layer
  put(tsf::kIdA, doc);  // the Event's Template, now one shot with a QR layer
  app_builder::given(app).timing([](auto& t) { t.resultIdleTimeoutSec = 4; });
  ASSERT_TRUE(guest::choose_template(session(), tsf::kIdA, 1));

  take_photo();
  ASSERT_EQ(app.shell.status, "Result saved locally");
  ASSERT_EQ(session().phase, BoothPhase::Result);
  const results::SavedResult saved = *app.results.shown_result;
  const std::string link =
      result_identity::result_share_url(app::default_share_origin(), {saved.printId, saved.shareCode}).value();

  // The composed picture carries the link in its QR layer…
  auto bytes = fsutil::read_file(saved.resultPath, 64 << 20, "too large").value();
  auto composed = image::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).value();
  EXPECT_EQ(composed.width, 600u);
  EXPECT_EQ(decode_qr(composed, data.path()), link);

  // …and the result screen shows it with the gallery QR panel of its queued upload.
  app::Frame f;
  f.now = *app.booth.after_last_photo_until + 1ms;
  gui.frames(2, [&] {
    queue_look_wait::settle(app.results.upload_look);
    app::draw_booth_page(app, f, false);
  });
  ASSERT_TRUE(app.results.result_texture);
  EXPECT_NEAR(double(app.results.result_texture->width()) / app.results.result_texture->height(), 1.5, 0.01);
  ASSERT_TRUE(app.results.gallery_qr_texture);
  EXPECT_EQ(app.results.gallery_qr_link, link);
  image::RgbaImage qr;
  qr.width = static_cast<std::uint32_t>(app.results.gallery_qr_texture->width());
  qr.height = static_cast<std::uint32_t>(app.results.gallery_qr_texture->height());
  qr.pixels = app.results.gallery_qr_texture->read_rgba().value();
  EXPECT_EQ(decode_qr(qr, data.path()), link);

  // The idle timeout ends the Result: the welcome screen with its start button again.
  const app::Instant shown = *app.booth.result_shown_at;
  f.now = shown + 3900ms;
  gui.frames(1, [&] { app::draw_booth_page(app, f, false); });
  EXPECT_EQ(session().phase, BoothPhase::Result);
  f.now = shown + 4s;
  gui.frames(1, [&] { app::draw_booth_page(app, f, false); });
  EXPECT_EQ(session().phase, BoothPhase::Home);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session)) << "the welcome screen shows its start button";
  EXPECT_FALSE(app.results.result_texture);
  EXPECT_TRUE(app.shell.status.empty());

  // The next guest's visit ends by NEW SESSION (offered by the Event): the welcome screen again.
  auto offered = app.account.events;
  offered[0]["boothSettings"]["resultNewSessionEnabled"] = true;
  app_builder::given(app).events(offered);
  app_builder::given(app).guest_at_capture(BoothMode::Photo, tsf::kIdA, 1);
  take_photo();
  ASSERT_EQ(session().phase, BoothPhase::Result);
  EXPECT_NE(app.results.shown_result->id, saved.id) << "a Result of its own";
  probe_log::set_recording(true);
  f.now = *app.booth.after_last_photo_until + 1ms;
  auto draw = [&] {
    probe_log::clear();
    app::frame_booth_page(app, f, false);
  };
  gui.frames(2, draw);
  const probe_log::Item* button = probe_log::find(ui::probe::Item::Kind::Button, "NEW SESSION");
  ASSERT_TRUE(button);
  const ImVec2 at((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
  gui.mouse_move(at);
  gui.frames(1, draw);
  gui.click(at, draw);
  probe_log::set_recording(false);
  probe_log::clear();
  EXPECT_EQ(session().phase, BoothPhase::Home);
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session)) << "the welcome screen shows its start button";
  EXPECT_FALSE(app.results.result_texture);
}

}  // namespace
