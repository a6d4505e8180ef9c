// The live-view controller: preview thread start and stop, the "camera-live" texture (headless
// and in a real window under Xvfb), errors on screen, the live-motion buffer on an injected clock,
// and the DSLR settings panel's session rules against the fake helper.
#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "app/apply_camera.h"
#include "app/booth_window.h"
#include "app/jobs_booth.h"
#include "booth/guest_session.h"
#include "camera_test_support.h"
#include "headless.h"
#include "platform/synthetic_camera.h"
#include "platform/window.h"
#include "support/app_builder.h"
#include "test_support.h"

using namespace std::chrono_literals;
using app::CameraPreview;
using app::Instant;

namespace {

using test_support::ScopedEnv;

struct HeadlessTextures {
  HeadlessTextures() { platform::set_headless_textures(true); }
  ~HeadlessTextures() { platform::set_headless_textures(false); }
};

// Runs the controller frame by frame until `done` holds or the time is up.
template <class F>
bool frames_until(CameraPreview& p, bool active, F done, std::chrono::milliseconds limit = 10s,
                  const std::function<void()>& each = {}) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    app::update_camera_preview(p, active, "", app::Clock::now());
    if (each) each();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

camera::PreviewFrame frame_of(std::uint32_t w, std::uint32_t h) {
  return camera::PreviewFrame{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 128)};
}

}  // namespace

TEST(LiveViewController, StartShowStopAndStartAgain) {
  HeadlessTextures headless;
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=1280x720;fps=60");
  camera_test::FakeHelpers config;
  config.configure([](camera::HelperConfig& c) { c.preview_interval = 10ms; });
  CameraPreview p;
  ASSERT_TRUE(frames_until(p, true, [&] { return p.live_texture.has_value(); }));
  EXPECT_TRUE(p.running());
  EXPECT_TRUE(p.started);
  void* id = p.live_texture->id();
  auto first = platform::synthetic_frame_counter(p.live_texture->read_rgba().value(), 640, 360);
  ASSERT_TRUE(first.has_value());
  // Later frames replace the picture in place: the same texture, a newer counter.
  ASSERT_TRUE(frames_until(p, true, [&] {
    auto c = platform::synthetic_frame_counter(p.live_texture->read_rgba().value(), 640, 360);
    return c && *c > *first;
  }));
  EXPECT_EQ(p.live_texture->id(), id);
  EXPECT_FALSE(p.live_motion.empty());

  // Leaving the capture step: the texture and the buffer go at once, the thread reports later.
  app::update_camera_preview(p, false, "", app::Clock::now());
  EXPECT_FALSE(p.live_texture.has_value());
  EXPECT_TRUE(p.live_motion.empty());
  EXPECT_FALSE(p.started);
  ASSERT_TRUE(frames_until(p, false, [&] { return !p.running(); }));
  EXPECT_FALSE(p.error.has_value());
  ASSERT_TRUE(frames_until(p, true, [&] { return p.live_texture.has_value(); }));
  app::stop_camera_preview(p);
  ASSERT_TRUE(frames_until(p, false, [&] { return !p.running(); }));
}

TEST(LiveViewController, AFailedPreviewStaysOnScreenUntilLeft) {
  HeadlessTextures headless;
  ScopedEnv env(platform::kSyntheticCameraVar, "fail=start");
  CameraPreview p;
  ASSERT_TRUE(frames_until(p, true, [&] { return p.error.has_value(); }));
  EXPECT_EQ(*p.error, "Synthetic camera failed to start");
  EXPECT_FALSE(p.running());
  for (int i = 0; i < 5; ++i) app::update_camera_preview(p, true, "", app::Clock::now());
  EXPECT_FALSE(p.running());  // not restarted while the step stays on screen
  app::update_camera_preview(p, false, "", app::Clock::now());
  EXPECT_FALSE(p.error.has_value());
  app::update_camera_preview(p, true, "", app::Clock::now());
  EXPECT_TRUE(p.running() || p.error.has_value());
  ASSERT_TRUE(frames_until(p, false, [&] { return !p.running(); }));

  // A preview thread that vanished without its result.
  CameraPreview vanished;
  {
    auto [frame_tx, frame_rx] = camera::chan::channel<camera::PreviewFrame>(1);
    auto [done_tx, done_rx] = camera::chan::channel<app::WorkerResult<std::monostate>>();
    vanished.frame_rx.emplace(std::move(frame_rx));
    vanished.done_rx.emplace(std::move(done_rx));
  }
  vanished.stop = std::make_shared<std::atomic<bool>>(false);
  vanished.started = true;
  app::update_camera_preview(vanished, true, "", app::Clock::now());
  EXPECT_EQ(vanished.error.value_or(""), "Camera preview stopped unexpectedly");
  EXPECT_FALSE(vanished.running());
  EXPECT_TRUE(vanished.stop->load());
}

TEST(LiveViewController, ActiveFlagConditions) {
  struct Case {
    app::LiveViewConditions c;
    bool active;
  } cases[] = {
      {{false, false, false, true}, true}, {{true, false, false, true}, false},   {{false, true, false, true}, false},
      {{false, false, true, true}, false}, {{false, false, false, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::live_view_active(c.c), c.active);
}

TEST(LiveMotionBuffer, SizesCountAgeAndWindows) {
  const Instant t0{std::chrono::seconds(100)};
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  } sizes[] = {{640, 480, 480, 360}, {480, 360, 480, 360}, {640, 427, 480, 320}, {360, 640, 270, 480}};
  for (const auto& c : sizes) {
    CameraPreview p;
    app::push_live_motion_frame(p, frame_of(c.w, c.h), t0);
    ASSERT_EQ(p.live_motion.size(), 1u);
    EXPECT_EQ(p.live_motion[0].image.width, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(p.live_motion[0].image.height, c.out_h) << c.w << "x" << c.h;
  }

  CameraPreview p;
  for (int i = 0; i < 91; ++i) app::push_live_motion_frame(p, frame_of(4, 3), t0 + i * 10ms);
  EXPECT_EQ(p.live_motion.size(), 90u);
  EXPECT_EQ(p.live_motion.front().at, t0 + 10ms);

  CameraPreview aged;
  app::push_live_motion_frame(aged, frame_of(4, 3), t0);
  app::push_live_motion_frame(aged, frame_of(4, 3), t0 + 4000ms);
  EXPECT_EQ(aged.live_motion.size(), 2u);  // exactly 4.0 s old stays
  app::push_live_motion_frame(aged, frame_of(4, 3), t0 + 4001ms);
  EXPECT_EQ(aged.live_motion.size(), 2u);

  // Frames 0.5 s apart over 4 s; the window is clamp(seconds, 1.5, 3) + 0.25 s.
  CameraPreview w;
  for (int i = 0; i <= 8; ++i) app::push_live_motion_frame(w, frame_of(4, 3), t0 + i * 500ms);
  const Instant now = t0 + 4000ms;
  struct Window {
    float seconds;
    std::size_t frames;
  } windows[] = {{1.0f, 4}, {5.0f, 7}, {2.0f, 5}};
  for (const auto& c : windows)
    EXPECT_EQ(app::collect_live_motion_frames(w, c.seconds, now).size(), c.frames) << c.seconds;
  CameraPreview one;
  app::push_live_motion_frame(one, frame_of(4, 3), t0);
  EXPECT_TRUE(app::collect_live_motion_frames(one, 3.0f, t0).empty());
}

TEST(LiveViewController, SyntheticCameraMovesInARealWindow) {
  REQUIRE_AVAILABLE(std::getenv("DISPLAY"), "no X display (run under xvfb-run)");
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=1920x1080;fps=30");
  auto opened = platform::Window::open(app::booth_viewport());
  ASSERT_TRUE(opened) << opened.error().text;
  platform::Window& w = **opened;
  CameraPreview p;
  std::vector<std::uint64_t> counters;
  auto draw = [&] {
    w.wait_events(0ms);
    w.begin_frame();
    ImGui::Begin("Live view");
    if (p.live_texture) ImGui::Image(p.live_texture->id(), ImVec2(640, 360));
    ImGui::End();
    w.end_frame();
    if (p.live_texture) {
      auto pixels = p.live_texture->read_rgba();
      ASSERT_TRUE(pixels.has_value());
      auto c = platform::synthetic_frame_counter(*pixels, 640, 360);
      if (c && (counters.empty() || *c != counters.back())) counters.push_back(*c);
    }
  };
  ASSERT_TRUE(frames_until(
      p, true, [&] { return counters.size() >= 4; }, 15s, draw));
  for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_GT(counters[i], counters[i - 1]);
  app::stop_camera_preview(p);
  ASSERT_TRUE(frames_until(p, false, [&] { return !p.running(); }));
}

// The capture screen's live picture through the program's own frames: it runs while the screen is
// live and no camera operation holds the camera, from the default camera when none is selected, and
// stops for camera work, when the guest leaves the screen, and in preview mode.
TEST(LiveViewController, RunsOnTheLiveCaptureScreenFromTheDefaultCamera) {
  test_support::TempDataDir data;
  ScopedEnv env(platform::kSyntheticCameraVar, "sizes=640x480;fps=30");
  headless::Gui gui;
  app::App app;
  app_builder::given(app).on_page("booth").signed_in("acc-1", "Booth");
  const nlohmann::json event = {{"id", "ev-1"},
                                {"name", "Party"},
                                {"boothSettings", {{"enabledModes", {"photo"}}, {"photoTemplateIds", {"t-1"}}}}};
  app_builder::given(app).events({event}).active_event("ev-1");
  app::start_booth_session(app, event, {});
  guest::BoothSession& s = *app.booth.session;
  ASSERT_TRUE(guest::choose_template(s, "t-1", 2));
  ASSERT_EQ(app.camera.selected_camera_id, "") << "no camera selected: the default one";
  const CameraPreview& p = app.camera.camera_preview;
  auto frames_until = [&](auto done) {
    for (int i = 0; i < 2000; ++i) {
      headless::run_update(app, gui);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  auto live = [&] { return p.running() && p.live_texture.has_value(); };
  auto stopped = [&] { return !p.running() && !p.live_texture; };
  ASSERT_TRUE(frames_until(live)) << p.error.value_or("no frame");

  app_builder::given(app).running(app_builder::Job::OtherCamera);  // a capture holds the camera
  EXPECT_TRUE(frames_until(stopped));
  app_builder::given(app).running(app_builder::Job::OtherCamera, false);
  EXPECT_TRUE(frames_until(live)) << "back once the camera is free";

  guest::step_back(s);  // the guest leaves the capture screen
  EXPECT_TRUE(frames_until(stopped));
  ASSERT_TRUE(guest::choose_template(s, "t-1", 2));
  EXPECT_TRUE(frames_until(live));

  app_builder::given(app).preview(true);
  EXPECT_TRUE(frames_until(stopped)) << "preview mode runs no camera";
}

TEST(CameraSettingsPanel, ReadsOnceThenOnRequestAndFollowsTheCamera) {
  camera_test::FakeHelpers fake;
  app::CameraSettingsSession s;
  auto wait_reply = [&] {
    for (int i = 0; i < 400 && s.open(); ++i) {
      app::poll_camera_settings_session(s);
      std::this_thread::sleep_for(10ms);
    }
  };
  EXPECT_FALSE(app::step_camera_settings_session(s, "canon:body", false, {}));  // not idle: nothing starts
  EXPECT_FALSE(s.open());
  app::step_camera_settings_session(s, "canon:body", true, {});
  EXPECT_TRUE(s.open());
  EXPECT_FALSE(s.first_load);
  wait_reply();
  ASSERT_TRUE(s.reply.has_value());
  EXPECT_EQ(s.kelvin, 5200u);
  app::step_camera_settings_session(s, "canon:body", true, {});
  EXPECT_FALSE(s.open());  // no polling
  app::step_camera_settings_session(s, "canon:body", true,
                                    {false, camera::CameraSettingChange{"iso", nlohmann::json(400)}});
  wait_reply();
  EXPECT_EQ((**s.reply)["iso"], 400);

  // Another camera: the session resets and reads that one; a failing read clears the reply.
  fake.script({{"steps", {{"settings-get", nlohmann::json::array({{{"ok", false}, {"error", "Busy"}}})}}}},
              camera::CameraHelperKind::Nikon);
  app::step_camera_settings_session(s, "nikon:z", true, {});
  EXPECT_EQ(s.camera_id, "nikon:z");
  wait_reply();
  EXPECT_FALSE(s.reply.has_value());
  EXPECT_EQ(s.error.value_or(""), "Busy");
  app::step_camera_settings_session(s, "nikon:z", true, {true, std::nullopt});
  EXPECT_FALSE(s.error.has_value());  // cleared when the request starts
  wait_reply();

  // A worker that ends without its message.
  { auto gone = app::refill(s.pending); }
  app::poll_camera_settings_session(s);
  EXPECT_FALSE(s.open());
  EXPECT_FALSE(s.reply.has_value());
  EXPECT_EQ(s.error.value_or(""), "Camera settings session stopped");
}

// The card is drawn from whatever the helper replied: members of unexpected types leave their
// control out (or fall back to its label texts) and never stop the frame.
TEST(CameraSettingsPanel, DrawsAnyReplyTheHelperSends) {
  headless::Gui gui;
  const nlohmann::json replies[] = {
      {{"ok", true}, {"kelvinSupported", "yes"}, {"kelvin", 5000}},
      {{"ok", true}, {"kelvinSupported", true}, {"kelvin", "warm"}, {"kelvinOptions", "none"}},
      {{"ok", true}, {"kelvinSupported", true}, {"kelvinOptions", nlohmann::json::array()}},
      {{"ok", true},
       {"iso", 400},
       {"isoOptions", {{{"value", 400}, {"label", 5}}, 7, {{"label", "no value"}}}},
       {"shutterOptions", "1/60"},
       {"kelvinOptions", {{{"value", 5200}}}}},
  };
  for (const auto& reply : replies) {
    app::CameraSettingsSession s;
    s.camera_id = "canon:body";
    s.first_load = false;
    s.reply = reply;
    s.kelvin = 5500;
    EXPECT_NO_THROW(gui.frames(2, [&] { app::show_camera_settings_panel(s, "canon:body", false); })) << reply.dump();
    EXPECT_FALSE(s.open());  // not idle: nothing was asked of the helper
    EXPECT_EQ(s.reply, reply);
  }
}
