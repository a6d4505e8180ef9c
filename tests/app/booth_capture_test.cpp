// The capture screen's pacing, countdown, voice and shot with an injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/jobs_capture.h"
#include "app/steps.h"
#include "headless.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using app::App;
using guest::BoothMode;
using guest::BoothPhase;

nlohmann::json event(bool voice = true) {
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
    app.shell.page_id = "booth";
    app.settings.timing.getReadyDelaySec = 2;
    app.settings.timing.countdownTimerSec = 3;
    app.settings.timing.betweenPhotosSec = 1;
    app.settings.sound.enabled = false;
    app.booth.start_capture_hook = [this] {
      ++captures_started;
      app.booth.capture_in_flight = true;
    };
    start(BoothMode::Photo, 3);
  }

  void start(BoothMode mode, unsigned shots, bool voice = true) {
    app.account.events = {event(voice)};
    app.account.active_event_id = "ev-1";
    app::start_booth_session(app, event(voice), {});
    auto& s = *app.booth.session;
    ASSERT_TRUE(guest::select_booth_mode(s, mode) || s.phase != BoothPhase::Home);
    if (mode == BoothMode::Horoscope) {
      s.phase = BoothPhase::Capture;
      s.shot_count = 1;
    } else {
      ASSERT_TRUE(guest::choose_template(s, "t-3", shots));
    }
  }

  app::CaptureLogicResult at(std::chrono::milliseconds dt, bool take = false, bool retake = false) {
    app::Frame f;
    f.now = t0 + dt;
    return app::capture_logic_frame(app, f, f.now, retake, take);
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

TEST_F(CaptureFixture, NextModeWaitsForNextAfterTheFirstShot) {
  app.settings.timing.nextPhotoMode = "next";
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
  app.settings.timing.nextPhotoMode = "shutter";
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
  app.booth.capture_in_flight = false;
  at(2700ms, true);
  EXPECT_EQ(captures_started, 1);
}

TEST_F(CaptureFixture, CountdownLengthIsCappedAtSevenAndZeroShootsAtOnce) {
  app.settings.timing.countdownTimerSec = 10;
  at(0ms);
  EXPECT_EQ(at(2000ms).countdown_number, 7);
  EXPECT_EQ(at(8000ms).countdown_number, 1);
  at(9000ms);
  EXPECT_EQ(captures_started, 1);

  start(BoothMode::Photo, 3);
  app.booth.capture_in_flight = false;
  app.booth.capture_countdown_deadline.reset();
  app.settings.timing.countdownTimerSec = 0;
  at(10000ms);
  auto r = at(12000ms);
  EXPECT_FALSE(r.countdown_number);
  EXPECT_EQ(captures_started, 2);
}

TEST_F(CaptureFixture, MissingEventRestartsThePause) {
  app.account.events[0]["id"] = "another-event";
  at(0ms);
  at(2000ms);
  EXPECT_EQ(app.shell.status, "Active Event unavailable for countdown");
  EXPECT_FALSE(app.booth.capture_countdown_deadline);
  EXPECT_FALSE(app.booth.countdown_run);
  EXPECT_EQ(at(2100ms).get_ready_seconds, 2u);  // a fresh get-ready pause
}

TEST_F(CaptureFixture, RetakeRemovesTheLastPhotoAndStartsTheRetakeDelay) {
  app.settings.timing.retakeDelaySec = 4;
  headless::Gui gui;  // textures of the previews
  at(0ms);
  at(2000ms);
  at(5000ms);
  photo_arrives(5000ms);
  gui.frame([&] { app::capture_sync_previews(app); });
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
  app.camera.camera_preview.frame_rx = std::move(frames_rx);  // a preview thread holds the camera
  app.camera.camera_preview.stop = std::make_shared<std::atomic<bool>>(false);
  app.settings.timing.countdownTimerSec = 0;
  at(0ms);
  at(2000ms);
  EXPECT_TRUE(app.frame.capture_requested);
  EXPECT_TRUE(app.camera.camera_preview.stop->load());  // asked to stop
  EXPECT_EQ(captures_started, 0);
  app::Frame f;
  app::poll_capture_rx(app, f);  // preview still running: keep waiting
  EXPECT_EQ(captures_started, 0);
  app.camera.camera_preview.frame_rx.reset();  // the preview thread has ended
  app::poll_capture_rx(app, f);
  EXPECT_FALSE(app.frame.capture_requested);
  EXPECT_EQ(captures_started, 1);
}

TEST_F(CaptureFixture, CaptureErrorsAndModeRefusals) {
  app::Frame f;
  app.booth.capture_countdown_deadline = capture_pacing::CaptureTimer{t0, true, true};
  app::apply_capture_outcome(app, f, std::unexpected(std::string("camera unplugged")));
  EXPECT_EQ(app.shell.status, "Capture failed: camera unplugged");
  EXPECT_FALSE(app.booth.capture_countdown_deadline);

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
    app.booth.start_capture_hook = nullptr;  // the real starter
    app.account.account_id = "acc-1";
    (void)app::refill(app.camera.insta360_rx);  // an Insta360 command holds the camera
  };
  const Case cases[] = {
      {"horoscope_auto", "auto", horoscope, "Choose and save a Horoscope card first"},
      {"horoscope_shutter", "shutter", horoscope, "Choose and save a Horoscope card first"},
      {"camera_held_next", "next", camera_held, "Wait for the active camera operation to finish"},
  };
  for (const Case& c : cases) {
    start(BoothMode::Photo, 3);
    app.booth.capture_countdown_deadline.reset();
    app.settings.timing.nextPhotoMode = c.next_mode;
    c.refuse();
    app.shell.status.clear();
    at(0ms);
    bool pressed = c.next_mode == "shutter";
    at(2000ms, pressed);       // the shot (shutter) or the countdown starts
    if (!pressed) at(5000ms);  // the countdown's end takes the shot
    EXPECT_EQ(app.shell.status, c.text) << c.name;
    EXPECT_EQ(captures_started, 0) << c.name;
    auto r = at(5100ms);
    EXPECT_TRUE(r.take_button) << c.name << ": the guest can try again";
    app.shell.status.clear();
    r = at(5200ms, true);
    if (c.next_mode == "shutter")
      EXPECT_EQ(app.shell.status, c.text) << c.name << ": tried again at once";
    else
      EXPECT_EQ(r.countdown_number, 3) << c.name << ": a new countdown";
    app.camera.insta360_rx.reset();
  }
}

TEST_F(CaptureFixture, LastPhotoLeavesCaptureAndStartsTheAfterLastPhotoWait) {
  start(BoothMode::Photo, 1);
  app.settings.live_view_settings.screenFlash = false;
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
  app.settings.sound = {c.preset, c.machine_sound};
  app.shell.status.clear();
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

TEST(CaptureLayout, PreviewStripLiveViewAndTakeButtonGeometry) {
  live_view::LiveViewSettings s;
  s.photoPreviewsSize = 150;
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 1000, 3), 96);
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 500, 10), 50);  // shrinks to W / k
  EXPECT_FLOAT_EQ(guest::preview_strip_cell(s, 500, 0), 0);
  EXPECT_FLOAT_EQ(guest::live_height_budget(s, 800, 96, true), 800 - 54 - 96 - 12);

  s.liveViewOrientation = "vertical";
  s.heightPercent = 100;
  auto p = guest::live_picture(s, 1200, 800, 900, 2000, false);
  EXPECT_FLOAT_EQ(p.height, 900);
  EXPECT_FLOAT_EQ(p.width, 600);
  // 2:3 out of 3:2: a centre crop of 4/9 of the width.
  EXPECT_NEAR(p.uv0.x, (1 - 4.0 / 9) / 2, 1e-5);
  EXPECT_NEAR(p.uv0.y, 0, 1e-6);
  auto m = guest::live_picture(s, 1200, 800, 900, 2000, true);
  EXPECT_FLOAT_EQ(m.uv0.x, p.uv1.x);

  s.fullScreenTakePhotoButtonPosition = "top-right";
  s.fullScreenTakePhotoButtonShape = "circle";
  s.fullScreenTakePhotoButtonSize = 140;
  auto g = guest::take_photo_button_geometry(s, ImVec2(0, 0), ImVec2(1920, 1080));
  EXPECT_FLOAT_EQ(g.max.x - g.min.x, 112);
  EXPECT_FLOAT_EQ(g.max.y - g.min.y, 34);
  EXPECT_FLOAT_EQ(g.min.x, 1920 - 236);
  s.fullScreenTakePhotoButtonPosition = "center";
  g = guest::take_photo_button_geometry(s, ImVec2(0, 0), ImVec2(1920, 1080));
  EXPECT_FLOAT_EQ(g.max.x - g.min.x, 112 * 1.4f);
  EXPECT_FLOAT_EQ(g.rounding, 100);

  headless::Gui gui;
  s.fullScreenTakePhotoButtonColor = "#12345";  // five digits: the default violet
  s.fullScreenTakePhotoButtonOpacity = 100;
  EXPECT_EQ(guest::take_photo_button_fill(s), IM_COL32(124, 58, 237, 255));
}

}  // namespace

TEST(FaceGuide, OvalBoxAndDashedOutline) {
  struct Case {
    float w, h, scale, offset;
    guest::Rect box;
  };
  const Case cases[] = {
      {640, 480, 1.0f, 0.0f, {ImVec2(212.864f, 67.2f), ImVec2(427.136f, 364.8f)}},
      {640, 480, 5.0f, 0.0f, {ImVec2(161.024f, 0.0f), ImVec2(478.976f, 441.6f)}},             // scale held at 1.6
      {640, 480, std::nanf(""), 1.0f, {ImVec2(212.864f, 182.4f), ImVec2(427.136f, 480.0f)}},  // scale 1, offset 0.3
      {0, 480, 1.0f, 0.0f, {}},
  };
  for (const auto& c : cases) {
    guest::Rect r = guest::face_guide_oval_rect(c.w, c.h, c.w / std::max(c.h, 1.0f), c.scale, c.offset);
    EXPECT_NEAR(r.min.x, c.box.min.x, 0.01f) << c.w << " " << c.scale;
    EXPECT_NEAR(r.min.y, c.box.min.y, 0.01f) << c.w << " " << c.scale;
    EXPECT_NEAR(r.max.x, c.box.max.x, 0.01f) << c.w << " " << c.scale;
    EXPECT_NEAR(r.max.y, c.box.max.y, 0.01f) << c.w << " " << c.scale;
  }
  auto chords = guest::face_guide_chords({ImVec2(0, 0), ImVec2(100, 200)});
  EXPECT_EQ(chords.size(), 48u) << "every third of the 72 chords is left out";
  EXPECT_NEAR(chords[0].first.x, 100, 0.01f);  // from angle 0 on the right edge
  EXPECT_NEAR(chords[0].first.y, 100, 0.01f);
  EXPECT_TRUE(guest::face_guide_chords({}).empty());
}

TEST_F(CaptureFixture, FullScreenFollowsTheCaptureScreenUnlessTheKioskHoldsIt) {
  auto commands = [&] {
    app::Frame f;
    f.now = t0;
    app::frame_capture_fullscreen(app, f);
    return f.commands;
  };
  EXPECT_TRUE(commands().empty()) << "fullScreen is off";
  app.settings.live_view_settings.fullScreen = true;
  EXPECT_EQ(commands(), (std::vector{platform::ViewportCommand::fullscreen(true)}));
  EXPECT_TRUE(commands().empty()) << "sent once";
  guest::step_back(*app.booth.session);  // leaves the capture screen
  EXPECT_EQ(commands(), (std::vector{platform::ViewportCommand::fullscreen(false)}));
  app.frame.kiosk_engaged = true;
  ASSERT_TRUE(guest::choose_template(*app.booth.session, "t-3", 3));
  EXPECT_TRUE(commands().empty()) << "the kiosk holds the window already";
  EXPECT_TRUE(app.frame.capture_fullscreen);
}
