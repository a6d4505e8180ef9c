// The capture screen's pacing, countdown, voice and shot with an injected clock.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "app/apply_camera.h"
#include "app/booth_page.h"
#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/steps.h"
#include "headless.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using app::App;
using guest::BoothMode;
using guest::BoothPhase;

nlohmann::json capture_event(bool voice = true) {
  return {{"id", "ev-1"},
          {"name", "Party"},
          {"boothSettings",
           {{"enabledModes", {"photo", "animated", "horoscope"}},
            {"photoTemplateIds", {"t-3"}},
            {"countdownVoiceEnabled", voice}}}};
}

struct CaptureFixture : ::testing::Test {
  test_support::TempDataDir data;
  App app;
  int captures_started = 0;
  app::Instant t0 = app::Clock::now();

  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // the countdown voice plays into no device
    app_builder::given(app)
        .on_page("booth")
        .timing([](auto& t) {
          t.getReadyDelaySec = 2;
          t.countdownTimerSec = 3;
          t.betweenPhotosSec = 1;
        })
        .countdown_voice(false)
        .capture_starter([this] {
          ++captures_started;
          app_builder::given(app).running(app_builder::Job::CaptureRequest);
        });
    start(BoothMode::Photo, 3);
  }

  void start(BoothMode mode, unsigned shots, bool voice = true) {
    app_builder::given(app).events({capture_event(voice)}).active_event("ev-1");
    app::start_booth_session(app, capture_event(voice), {});
    auto& s = *app.booth.session;
    ASSERT_TRUE(guest::select_booth_mode(s, mode) || s.phase != BoothPhase::Home);
    if (mode == BoothMode::Horoscope)
      ASSERT_TRUE(guest::choose_horoscope_card(s));
    else
      ASSERT_TRUE(guest::choose_template(s, "t-3", shots));
  }

  app::CaptureTick at(std::chrono::milliseconds dt, bool take = false, bool retake = false) {
    app::Frame f;
    f.now = t0 + dt;
    return app::capture_tick(app, f, f.now, {.retake = retake, .take_photo = take});
  }

  // A successful photo arriving at t0 + dt.
  void photo_arrives(std::chrono::milliseconds dt, std::optional<std::filesystem::path> result = std::nullopt) {
    app::Frame f;
    f.now = t0 + dt;
    app::CaptureOutcome out;
    out.photo = {'j', 'p', 'e', 'g'};
    if (result) out.saved_result = results::SavedResult{.id = "r-1", .resultPath = *result};
    app::apply_capture_outcome(app, f, std::move(out));
  }
};

TEST_F(CaptureFixture, AutoModeRunsPauseCountdownAndShotWithoutButton) {
  auto r = at(0ms);
  EXPECT_EQ(r.get_ready_seconds, 2u);
  EXPECT_FALSE(r.take_button);
  EXPECT_FALSE(r.countdown_number);
  EXPECT_EQ(at(1500ms).get_ready_seconds, 1u);  // a fraction left counts as a whole second
  // The pause ends: the countdown starts by itself and shows 3 at once.
  r = at(2000ms);
  EXPECT_EQ(r.countdown_number, 3);
  EXPECT_FALSE(r.take_button);
  EXPECT_EQ(at(2999ms).countdown_number, 3);
  EXPECT_EQ(at(3000ms).countdown_number, 2);
  EXPECT_EQ(at(4000ms).countdown_number, 1);
  EXPECT_EQ(at(4999ms).countdown_number, 1);  // the last number stays its full second
  EXPECT_EQ(captures_started, 0);
  r = at(5000ms);
  EXPECT_FALSE(r.countdown_number);
  EXPECT_EQ(captures_started, 1);
  EXPECT_EQ(app.shell.status, "Capturing photo\u2026");
  // The fired pause starts nothing more, even with a press.
  at(6000ms, true);
  EXPECT_EQ(captures_started, 1);

  // The photo comes back: between-photos pause, then the next countdown by itself.
  photo_arrives(6000ms);
  EXPECT_EQ(app.booth.session->captures.size(), 1u);
  EXPECT_TRUE(app.frame.flash_until.has_value());
  EXPECT_EQ(app::capture_title(*app.booth.session), "PHOTO 2 / 3");
  EXPECT_EQ(at(6500ms).get_ready_seconds, 1u);
  EXPECT_EQ(at(7000ms).countdown_number, 3);
}

// The screen ticks before it draws and again with the presses it saw, so a tick repeated at the same
// instant without a press must change nothing: no second number, voice, shot or pause.
TEST_F(CaptureFixture, ASecondTickAtTheSameInstantChangesNothing) {
  struct Snapshot {
    int shots;
    std::optional<std::uint8_t> progress;
    std::uint8_t shown;
    std::optional<std::tuple<app::Instant, bool, bool>> pause;  // deadline, starts by itself, fired
    std::string status;
    std::size_t photos;
    bool operator==(const Snapshot&) const = default;
  };
  auto snapshot = [&] {
    const auto& b = app.booth;
    Snapshot snap{captures_started, std::nullopt,     b.countdown_shown,
                  std::nullopt,     app.shell.status, b.session->captures.size()};
    if (b.countdown_run) snap.progress = b.countdown_run->progress;
    if (const auto& t = b.capture_countdown_deadline)
      snap.pause = std::tuple(t->deadline, t->starts_by_itself, t->fired);
    return snap;
  };
  struct Step {
    std::chrono::milliseconds at;
    bool take = false, retake = false;
  };
  for (std::string mode : {"auto", "next", "shutter"}) {
    start(BoothMode::Photo, 3);
    captures_started = 0;
    app_builder::given(app)
        .running(app_builder::Job::CaptureRequest, false)
        .countdown(std::nullopt)
        .capture_pause(std::nullopt)
        .timing([&](auto& t) { t.nextPhotoMode = mode; });
    // Pause, its end (the countdown starts by itself, or the press), each number, the shot, the
    // photo, RETAKE, the retake delay.
    const Step steps[] = {{0ms}, {2000ms, true}, {3000ms}, {4000ms}, {5000ms}, {5100ms, false, true}, {5200ms}};
    for (const Step& step : steps) {
      if (step.at == 5100ms) {
        app_builder::given(app).running(app_builder::Job::CaptureRequest, false);
        photo_arrives(5050ms);
      }
      SCOPED_TRACE(mode + " at " + std::to_string(step.at.count()) + " ms");
      auto first = at(step.at, step.take, step.retake);
      Snapshot before = snapshot();
      auto second = at(step.at);
      EXPECT_TRUE(snapshot() == before);
      EXPECT_EQ(second.countdown_number, first.countdown_number);
      EXPECT_EQ(second.get_ready_seconds, first.get_ready_seconds);
      EXPECT_EQ(second.take_button, first.take_button);
      EXPECT_EQ(second.retake_allowed, first.retake_allowed);
    }
    EXPECT_EQ(captures_started, 1) << mode;
  }
}

// The program's screen: a press on the drawn button acts in the frame that saw it, at that frame's
// instant, and RETAKE likewise.
TEST_F(CaptureFixture, TheScreenActsOnAPressInTheFrameThatSawIt) {
  app_builder::given(app).timing([](auto& t) {
    t.nextPhotoMode = "next";
    t.retakeDelaySec = 2;
  });
  at(0ms);
  at(2000ms);
  at(5000ms);
  photo_arrives(5000ms);
  headless::Gui gui;
  probe_log::set_recording(true);
  app::Instant now = t0 + 6000ms;
  auto draw = [&] {
    probe_log::clear();
    now += 10ms;
    app::Frame f;
    f.now = now;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("capture-test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
    app::run_capture_screen(app, f);
    ImGui::End();
  };
  gui.frames(2, draw);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "PHOTO 2 / 3"));
  const probe_log::Item* next = probe_log::find(ui::probe::Item::Kind::Button, "NEXT");
  ASSERT_TRUE(next);
  gui.click(ImVec2((next->min.x + next->max.x) / 2, (next->min.y + next->max.y) / 2), draw);
  ASSERT_TRUE(app.booth.countdown_run) << "the countdown started in the frame of the release";
  EXPECT_EQ(app.booth.countdown_run->start, now);
  EXPECT_EQ(app.booth.countdown_shown, 3);
  gui.frame(draw);
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "NEXT")) << "no button while the countdown runs";
  EXPECT_FALSE(probe_log::find(ui::probe::Item::Kind::Button, "RETAKE"));

  // The countdown ends in a shot; the photo comes back; RETAKE removes it.
  now = app.booth.countdown_run->start + 3s - 10ms;
  gui.frame(draw);
  ASSERT_EQ(captures_started, 2);
  photo_arrives(std::chrono::duration_cast<std::chrono::milliseconds>(now - t0));
  gui.frames(2, draw);
  const probe_log::Item* retake = probe_log::find(ui::probe::Item::Kind::Button, "RETAKE");
  ASSERT_TRUE(retake);
  EXPECT_TRUE(probe_log::find(ui::probe::Item::Kind::Label, "Get ready: 1"));
  gui.click(ImVec2((retake->min.x + retake->max.x) / 2, (retake->min.y + retake->max.y) / 2), draw);
  EXPECT_EQ(app.booth.session->captures.size(), 1u);
  EXPECT_EQ(app.shell.status, "Latest photo removed; take it again");
  ASSERT_TRUE(app.booth.capture_countdown_deadline);
  EXPECT_EQ(app.booth.capture_countdown_deadline->deadline, now + 2s) << "the retake delay from the release";
  probe_log::set_recording(false);
}

TEST_F(CaptureFixture, NextModeWaitsForNextAfterTheFirstShot) {
  app_builder::given(app).timing([](auto& t) { t.nextPhotoMode = "next"; });
  EXPECT_EQ(app::capture_button_text(app), "NEXT");
  at(0ms);
  EXPECT_EQ(at(2000ms).countdown_number, 3);  // first shot starts by itself
  at(5000ms);
  ASSERT_EQ(captures_started, 1);
  photo_arrives(5000ms);
  EXPECT_FALSE(at(5500ms).take_button);  // still in the pause
  auto r = at(6000ms);
  EXPECT_TRUE(r.take_button);
  EXPECT_FALSE(r.countdown_number);  // waits for the guest
  EXPECT_TRUE(at(9000ms).take_button);
  r = at(9100ms, true);
  EXPECT_EQ(r.countdown_number, 3);
  EXPECT_FALSE(at(9200ms).take_button);  // no button while the countdown runs
}

TEST_F(CaptureFixture, ShutterModeShootsOnPressWithoutCountdown) {
  app_builder::given(app).timing([](auto& t) { t.nextPhotoMode = "shutter"; });
  EXPECT_EQ(app::capture_button_text(app), "TAKE PHOTO");
  at(0ms);
  auto r = at(2500ms);
  EXPECT_TRUE(r.take_button);
  EXPECT_EQ(captures_started, 0);
  r = at(2600ms, true);
  EXPECT_FALSE(r.countdown_number);
  EXPECT_FALSE(app.booth.countdown_run);
  EXPECT_EQ(captures_started, 1);
  // A second press on the same pause starts nothing.
  app_builder::given(app).running(app_builder::Job::CaptureRequest, false);
  at(2700ms, true);
  EXPECT_EQ(captures_started, 1);
}

TEST_F(CaptureFixture, CountdownLengthIsCappedAtSevenAndZeroShootsAtOnce) {
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 10; });
  at(0ms);
  EXPECT_EQ(at(2000ms).countdown_number, 7);
  EXPECT_EQ(at(8000ms).countdown_number, 1);
  at(9000ms);
  EXPECT_EQ(captures_started, 1);

  start(BoothMode::Photo, 3);
  app_builder::given(app)
      .running(app_builder::Job::CaptureRequest, false)
      .capture_pause(std::nullopt)
      .timing([](auto& t) { t.countdownTimerSec = 0; });
  at(10000ms);
  auto r = at(12000ms);
  EXPECT_FALSE(r.countdown_number);
  EXPECT_EQ(captures_started, 2);
}

TEST_F(CaptureFixture, MissingEventRestartsThePause) {
  nlohmann::json renamed = capture_event();
  renamed["id"] = "another-event";
  app_builder::given(app).events({renamed});
  at(0ms);
  at(2000ms);
  EXPECT_EQ(app.shell.status, "Active Event unavailable for countdown");
  EXPECT_FALSE(app.booth.capture_countdown_deadline);
  EXPECT_FALSE(app.booth.countdown_run);
  EXPECT_EQ(at(2100ms).get_ready_seconds, 2u);  // a fresh get-ready pause
}

TEST_F(CaptureFixture, RetakeRemovesTheLastPhotoAndStartsTheRetakeDelay) {
  app_builder::given(app).timing([](auto& t) { t.retakeDelaySec = 4; });
  headless::Gui gui;  // textures of the previews
  at(0ms);
  at(2000ms);
  at(5000ms);
  photo_arrives(5000ms);
  gui.frame([&] { at(5000ms); });  // the tick makes the preview textures
  EXPECT_EQ(app.booth.capture_preview_textures.size(), 1u);
  EXPECT_FALSE(app.booth.capture_preview_textures[0].has_value());  // "jpeg" does not decode
  EXPECT_TRUE(app::capture_retake_allowed(app));
  at(5100ms, false, true);
  EXPECT_TRUE(app.booth.session->captures.empty());
  EXPECT_TRUE(app.booth.capture_preview_textures.empty());
  EXPECT_EQ(app.shell.status, "Latest photo removed; take it again");
  EXPECT_EQ(app::capture_title(*app.booth.session), "PHOTO 1 / 3");
  EXPECT_EQ(at(5200ms).get_ready_seconds, 4u);
  EXPECT_FALSE(app::capture_retake_allowed(app));  // nothing left to retake
}

TEST_F(CaptureFixture, RunningPreviewIsStoppedBeforeTheCapture) {
  auto [frames_tx, frames_rx] = camera::chan::channel<camera::PreviewFrame>(1);
  app_builder::given(app)
      .camera_preview_running(std::move(frames_rx))  // a preview thread holds the camera
      .timing([](auto& t) { t.countdownTimerSec = 0; });
  at(0ms);
  at(2000ms);
  EXPECT_TRUE(app.frame.capture_requested);
  EXPECT_TRUE(app.camera.camera_preview.stop->load());  // asked to stop
  EXPECT_EQ(captures_started, 0);
  app::Frame f;
  app::poll_capture_rx(app, f);  // preview still running: keep waiting
  EXPECT_EQ(captures_started, 0);
  app_builder::given(app).camera_preview_ended();
  app::poll_capture_rx(app, f);
  EXPECT_FALSE(app.frame.capture_requested);
  EXPECT_EQ(captures_started, 1);
}

TEST_F(CaptureFixture, CaptureErrorsAndModeRefusals) {
  app::Frame f;
  f.now = t0;
  app_builder::given(app).capture_pause(capture_pacing::CaptureTimer{t0, true, true});
  app::apply_capture_outcome(app, f, std::unexpected(std::string("camera unplugged")));
  EXPECT_EQ(app.shell.status, "Capture failed: camera unplugged");
  ASSERT_TRUE(app.booth.capture_countdown_deadline);
  EXPECT_FALSE(app.booth.capture_countdown_deadline->starts_by_itself) << "a failed shot is not retried by itself";

  start(BoothMode::Horoscope, 1);
  app::request_booth_capture(app);
  EXPECT_EQ(app.shell.status, "Choose and save a Horoscope card first");
  EXPECT_EQ(captures_started, 0);

  start(BoothMode::Animated, 1);
  EXPECT_EQ(app::capture_title(*app.booth.session), "RECORD VIDEO");
  EXPECT_EQ(app::capture_button_text(app), "Record video");
}

// A shot the capture starter refuses never leaves the guest without a way on: the refusal's text
// shows and the take-photo button is offered at once (also in "auto"), which tries again.
TEST_F(CaptureFixture, RefusedShotOffersTheButtonAgain) {
  struct Case {
    const char* name;
    std::string next_mode;
    std::function<void()> refuse;
    std::string text;
  };
  auto horoscope = [this] { start(BoothMode::Horoscope, 1); };
  auto camera_held = [this] {
    // The real starter, and an Insta360 command holding the camera.
    app_builder::given(app).capture_starter(nullptr).account_id("acc-1").running(app_builder::Job::Insta360);
  };
  const Case cases[] = {
      {"horoscope_auto", "auto", horoscope, "Choose and save a Horoscope card first"},
      {"horoscope_shutter", "shutter", horoscope, "Choose and save a Horoscope card first"},
      {"camera_held_next", "next", camera_held, ""},  // silent: the camera's holder says what it does
  };
  for (const Case& c : cases) {
    start(BoothMode::Photo, 3);
    app_builder::given(app).capture_pause(std::nullopt).timing([&](auto& t) { t.nextPhotoMode = c.next_mode; });
    c.refuse();
    app::set_status(app, "");
    at(0ms);
    bool pressed = c.next_mode == "shutter";
    at(2000ms, pressed);       // the shot (shutter) or the countdown starts
    if (!pressed) at(5000ms);  // the countdown's end takes the shot
    EXPECT_EQ(app.shell.status, c.text) << c.name;
    EXPECT_EQ(captures_started, 0) << c.name;
    auto r = at(5100ms);
    EXPECT_TRUE(r.take_button) << c.name << ": the guest can try again";
    app::set_status(app, "");
    r = at(5200ms, true);
    if (c.next_mode == "shutter")
      EXPECT_EQ(app.shell.status, c.text) << c.name << ": tried again at once";
    else
      EXPECT_EQ(r.countdown_number, 3) << c.name << ": a new countdown";
    app_builder::given(app).running(app_builder::Job::Insta360, false);
  }
}

// A shot that fails (no camera, a Result that cannot be saved) is not taken again by itself in any
// pacing mode: its text stays, the photos stay, and the pause waits for the take-photo button,
// which starts the next try; RETAKE and BACK still work.
TEST_F(CaptureFixture, AFailedShotWaitsForTheGuestInsteadOfLooping) {
  for (const std::string mode : {"auto", "next", "shutter"}) {
    start(BoothMode::Photo, 3);
    app_builder::given(app).capture_pause(std::nullopt).timing([&](auto& t) { t.nextPhotoMode = mode; });
    captures_started = 0;
    photo_arrives(0ms);  // the first photo is kept
    app_builder::given(app).capture_pause_fired().running(
        app_builder::Job::CaptureRequest);  // the second shot is on its way…
    app::Frame f;
    f.now = t0 + 1s;
    app::apply_capture_outcome(app, f, std::unexpected(std::string("No camera found")));  // …and fails
    EXPECT_EQ(app.booth.session->captures.size(), 1u) << mode;
    EXPECT_EQ(app.booth.session->phase, BoothPhase::Capture) << mode;
    for (std::chrono::milliseconds dt = 1s; dt <= 60s; dt += 250ms) {
      auto r = at(dt);
      ASSERT_EQ(captures_started, 0) << mode << ": shot again by itself after " << dt.count() << " ms";
      ASSERT_FALSE(r.countdown_number) << mode;
      ASSERT_TRUE(r.take_button) << mode << ": the guest can try again";
      ASSERT_TRUE(r.retake_allowed) << mode;
    }
    EXPECT_EQ(app.shell.status, "Capture failed: No camera found") << mode;
    auto r = at(61s, true);
    if (mode == "shutter")
      EXPECT_EQ(captures_started, 1) << mode << ": the press shoots at once";
    else
      EXPECT_EQ(r.countdown_number, 3) << mode << ": the press starts a countdown";
    app_builder::given(app).running(app_builder::Job::CaptureRequest, false);
  }
}

// The chosen camera unplugged: the guest's screen says so and offers BACK, no pause, countdown or
// button offers a photo that cannot be taken, and nothing shoots with another camera meanwhile.
// When the camera is listed again the visit goes on.
TEST_F(CaptureFixture, AChosenCameraThatIsGoneTakesNoPhotoAndLeavesTheWayBack) {
  app_builder::given(app).selected_camera("nikon:9");
  app::apply_camera_listing(app, app::CameraListing{{{"usb:a", "Desk camera"}}, std::nullopt});
  for (std::chrono::milliseconds dt = 0ms; dt < 4s; dt += 250ms) {
    auto r = at(dt, true);
    ASSERT_FALSE(r.take_button) << dt.count();
    ASSERT_FALSE(r.countdown_number) << dt.count();
    ASSERT_EQ(r.get_ready_seconds, 0u) << dt.count();
  }
  EXPECT_EQ(captures_started, 0);
  EXPECT_TRUE(app::booth_back_enabled(app, t0 + 4s));
  EXPECT_FALSE(app.camera.cameras_rx) << "listed again only after 5 s";

  app::apply_camera_listing(app, app::CameraListing{{{"nikon:9", "Nikon Z6"}}, std::nullopt});
  EXPECT_EQ(at(4s).get_ready_seconds, 2u);
  EXPECT_TRUE(at(6s).countdown_number);
}

// A live picture that fails on the capture screen has the cameras listed again once, to learn
// whether the chosen one is gone.
TEST_F(CaptureFixture, AFailingLivePictureListsTheCamerasOnce) {
  app_builder::given(app).selected_camera("nikon:9");
  app::apply_camera_listing(app, app::CameraListing{{{"nikon:9", "Nikon Z6"}}, std::nullopt});
  app.camera.camera_preview.error = "Nikon camera nikon:9 not found";
  at(0ms);
  EXPECT_TRUE(app.camera.cameras_rx);
  app.camera.cameras_rx.reset();
  at(250ms);
  EXPECT_FALSE(app.camera.cameras_rx) << "the same failure is not listed for again";
}

TEST_F(CaptureFixture, LastPhotoLeavesCaptureAndStartsTheAfterLastPhotoWait) {
  start(BoothMode::Photo, 1);
  app_builder::given(app).live_view([](auto& l) { l.screenFlash = false; });
  photo_arrives(100ms, data.root() / "result.png");  // the last photo comes with its composed Result
  EXPECT_EQ(app.booth.session->phase, BoothPhase::Result);
  EXPECT_NE(app.booth.session->phase, BoothPhase::Capture);
  EXPECT_FALSE(app.booth.capture_countdown_deadline);
  ASSERT_TRUE(app.booth.after_last_photo_until);
  EXPECT_EQ(*app.booth.after_last_photo_until, t0 + 100ms + 5s);
  EXPECT_FALSE(app.frame.flash_until);
}

// The spoken numbers: one clip per due number, only when both the Event and the machine allow it.
struct VoiceCase {
  bool event_voice;
  bool machine_sound;
  std::string preset;
  bool expect_files;
};

class CountdownVoice : public CaptureFixture, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(CountdownVoice, PlaysEachDueNumber) {
  const VoiceCase& c = GetParam();
  start(BoothMode::Photo, 3, c.event_voice);
  app_builder::given(app).sound({c.preset, c.machine_sound});
  app::set_status(app, "");
  at(0ms);
  at(2000ms);
  auto clip = [&](int n) { return data.data_dir() / "Preset Sounds" / c.preset / (std::to_string(n) + ".mp3"); };
  EXPECT_EQ(std::filesystem::exists(clip(3)), c.expect_files);
  EXPECT_FALSE(std::filesystem::exists(clip(2)));  // not due yet
  at(3000ms);
  at(4000ms);
  for (int n : {1, 2, 3}) EXPECT_EQ(std::filesystem::exists(clip(n)), c.expect_files) << n;
  // A missing custom clip passes in silence without a message.
  EXPECT_EQ(app.shell.status, "");
}

INSTANTIATE_TEST_SUITE_P(Switches, CountdownVoice,
                         ::testing::Values(VoiceCase{true, true, "female-eng", true},
                                           VoiceCase{false, true, "female-eng", false},
                                           VoiceCase{true, false, "male-thai", false},
                                           VoiceCase{true, true, "custom", false}),
                         [](const ::testing::TestParamInfo<VoiceCase>& info) {
                           const VoiceCase& c = info.param;
                           std::string name = std::string(c.event_voice ? "EventOn" : "EventOff") +
                                              (c.machine_sound ? "MachineOn" : "MachineOff") + c.preset;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace

TEST_F(CaptureFixture, FullScreenFollowsTheCaptureScreenUnlessTheKioskHoldsIt) {
  auto commands = [&] {
    app::Frame f;
    f.now = t0;
    app::frame_capture_fullscreen(app, f);
    return f.commands;
  };
  EXPECT_TRUE(commands().empty()) << "fullScreen is off";
  app_builder::given(app).live_view([](auto& l) { l.fullScreen = true; });
  EXPECT_EQ(commands(), (std::vector{platform::ViewportCommand::fullscreen(true)}));
  EXPECT_TRUE(commands().empty()) << "sent once";
  guest::step_back(*app.booth.session);  // leaves the capture screen
  EXPECT_EQ(commands(), (std::vector{platform::ViewportCommand::fullscreen(false)}));
  app_builder::given(app).kiosk_window(true);
  ASSERT_TRUE(guest::choose_template(*app.booth.session, "t-3", 3));
  EXPECT_TRUE(commands().empty()) << "the kiosk holds the window already";
  EXPECT_TRUE(app.frame.capture_fullscreen);
}
