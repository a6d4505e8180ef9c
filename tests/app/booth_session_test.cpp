// A whole photo visit through the real per-frame update, driven only by injected clicks and an
// injected clock: welcome → mode card → Template card → get ready → spoken countdown → three photos
// from the synthetic camera with a RETAKE in between → the composed Result. Once in a headless GUI,
// once in the program's own window (SDL and OpenGL) under the X display ctest gets from xvfb-run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The window visit moves the X pointer and posts button events itself: the toolkit reads the
// pointer's place from the window system, so input injected into ImGuiIO would be overwritten.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "app/apply_camera.h"
#include "app/capture_screen.h"
#include "app/jobs_booth.h"
#include "app/steps.h"
#include "app/update.h"
#include "core/core.h"
#include "headless.h"
#include "platform/synthetic_camera.h"
#include "platform/window.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "support/sdl_window.h"
#include "template_store_fixture.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
using guest::BoothPhase;
namespace tsf = template_store_fixture;

using test_support::ScopedEnv;

nlohmann::json session_event() {
  return {{"id", "ev-1"},
          {"name", "Garden Party"},
          {"boothSettings",
           {{"enabledModes", {"photo", "animated"}},
            {"photoTemplateIds", {tsf::kIdA}},
            {"photoTemplatePrompt", "start"},
            {"countdownVoiceEnabled", true}}}};
}

// Where the visit's frames run.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void frame(const std::function<void()>& draw) = 0;
  // A press and release of the primary pointer button at `at` (window coordinates).
  virtual void click(ImVec2 at, const std::function<void()>& draw) = 0;
};

class HeadlessScreen : public Screen {
 public:
  void frame(const std::function<void()>& draw) override { gui_.frame(draw); }
  void click(ImVec2 at, const std::function<void()>& draw) override {
    gui_.click(at, draw);
    gui_.mouse_move(ImVec2(-100, -100));
  }

 private:
  headless::Gui gui_;
};

class WindowScreen : public Screen {
 public:
  // None without an X display or a renderer for its window.
  static std::unique_ptr<WindowScreen> open() {
    if (!std::getenv("DISPLAY")) return nullptr;
    platform::WindowOptions options;
    options.title = "booth visit";
    auto window = platform::Window::open(options);
    if (!window) return nullptr;
    auto screen = std::unique_ptr<WindowScreen>(new WindowScreen);
    screen->window_ = std::move(*window);
    app::install_theme_and_fonts();
    return screen;
  }
  void frame(const std::function<void()>& draw) override {
    window_->wait_events(0ms);
    window_->begin_frame();
    draw();
    window_->end_frame();
  }
  void click(ImVec2 at, const std::function<void()>& draw) override {
    SDL_Window* w = sdl_window::newest();
    SDL_RaiseWindow(w);  // other tests' windows may share the display
    SDL_WarpMouseInWindow(w, static_cast<int>(at.x), static_cast<int>(at.y));
    frame(draw);  // the pointer's move arrives and hovers the button
    frame(draw);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;  // a real click: its release waits behind the press
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    frame(draw);  // pressed for one frame, released on the next
    frame(draw);
  }
  ~WindowScreen() override = default;

 private:
  WindowScreen() = default;
  std::unique_ptr<platform::Window> window_;
};

struct Visit : ::testing::Test, tsf::StoreFixture {
  ScopedEnv camera{platform::kSyntheticCameraVar, "sizes=640x480;fps=30"};
  ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  std::unique_ptr<Screen> screen;  // before the App: its textures go before the window
  app::App app;
  app::Instant now = app::Clock::now();
  std::set<int> countdown_seen;
  std::set<std::string> labels_seen;

  explicit Visit(std::unique_ptr<Screen> s) : screen(std::move(s)) {
    nlohmann::json doc = tsf::doc_named(tsf::kIdA, "Three Shots");
    doc["shotCount"] = 3;
    doc["slots"].push_back(nlohmann::json{{"x", 400}, {"y", 10}, {"width", 100}, {"height", 100}});
    put(tsf::kIdA, doc);
    app_builder::given(app)
        .on_page("booth")
        .signed_in(account, "Booth Co")
        .events({session_event()})
        .active_event("ev-1");
    app_builder::given(app).timing([](auto& t) {
      t.getReadyDelaySec = 1;
      t.countdownTimerSec = 2;
      t.betweenPhotosSec = 1;
      t.retakeDelaySec = 1;
      t.afterLastPhotoSec = 0;
    });
    app_builder::given(app).sound({"female-eng", true});
    app::start_booth_session(app, session_event(), {});
    probe_log::set_recording(true);
  }
  ~Visit() override {
    app::stop_camera_preview(app.camera.camera_preview);
    for (int i = 0; i < 200 && app.camera.camera_preview.running(); ++i) {
      app::update_camera_preview(app.camera.camera_preview, false, "", app::Clock::now());
      std::this_thread::sleep_for(5ms);
    }
    probe_log::set_recording(false);
  }

  void update_frame() {
    probe_log::clear();
    app::Frame f;
    f.now = now;
    app::update(app, f);
  }
  // One frame of the whole update at the injected time.
  void draw() {
    screen->frame([&] { update_frame(); });
    if (app.booth.countdown_run) countdown_seen.insert(app.booth.countdown_shown);
    for (const auto& item : probe_log::items())
      if (item.kind == ui::probe::Item::Kind::Label) labels_seen.insert(item.text);
  }
  const probe_log::Item* find(std::string_view text) {
    draw();
    return probe_log::find(ui::probe::Item::Kind::Button, text);
  }
  // Taps the button until the tap shows (`taken`); a window that another one covers misses a tap.
  template <class Taken>
  void tap(std::string_view text, Taken taken) {
    for (int attempt = 0; attempt < 5 && !taken(); ++attempt) {
      const probe_log::Item* item = find(text);
      ASSERT_TRUE(item) << text;
      ASSERT_TRUE(item->enabled) << text;
      ImVec2 centre((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
      screen->click(centre, [&] { update_frame(); });
    }
    ASSERT_TRUE(taken()) << text;
  }
  // Frames 50 ms of booth time apart (with a little real time for the camera threads) until `done`.
  template <class Done>
  bool run_until(Done done, int max_frames = 3000) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      now += 50ms;
      draw();
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  std::size_t photos() const { return app.booth.session->captures.size(); }

  void walk() {
    guest::BoothSession& s = *app.booth.session;
    ASSERT_EQ(s.phase, BoothPhase::Home);
    tap("screen-start-button", [&] { return guest::mode_cards_shown(*app.booth.session); });
    tap("Photo", [&] { return s.phase != BoothPhase::Home; });
    ASSERT_EQ(s.phase, BoothPhase::Templates);
    tap(tsf::kIdA, [&] { return s.phase != BoothPhase::Templates; });
    ASSERT_EQ(s.phase, BoothPhase::Capture) << app.shell.status;
    EXPECT_EQ(s.shot_count, 3u);

    // Get ready, then the countdown 2 … 1 spoken, then the first photo from the synthetic camera.
    draw();
    EXPECT_TRUE(labels_seen.contains("Get ready: 1"));
    ASSERT_TRUE(run_until([&] { return photos() == 1; })) << app.shell.status;
    EXPECT_EQ(countdown_seen, (std::set<int>{1, 2}));
    auto data = core::app_data_dir().value();
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "Preset Sounds" / "female-eng" / "2.mp3")) << "2 was spoken";
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "Preset Sounds" / "female-eng" / "1.mp3")) << "1 was spoken";
    EXPECT_EQ(static_cast<unsigned char>(s.captures[0][0]), 0xFF) << "a JPEG";
    EXPECT_TRUE(app.camera.camera_preview.running() || app.booth.capture_countdown_deadline) << "the next pause";

    ASSERT_TRUE(run_until([&] { return photos() == 2; })) << app.shell.status;
    // RETAKE during the pause before the third photo.
    tap("RETAKE", [&] { return photos() == 1; });
    EXPECT_EQ(app.shell.status, "Latest photo removed; take it again");
    EXPECT_EQ(app::capture_title(s), "PHOTO 2 / 3");

    ASSERT_TRUE(run_until([&] { return s.phase != BoothPhase::Capture; })) << app.shell.status;
    EXPECT_EQ(s.phase, BoothPhase::Result) << app.shell.status;
    ASSERT_EQ(photos(), 3u);
    ASSERT_TRUE(s.result_path);
    EXPECT_TRUE(std::filesystem::is_regular_file(*s.result_path));
    ASSERT_TRUE(app.results.shown_result);
    EXPECT_EQ(app.results.shown_result->originalPaths.size(), 3u);
  }
};

struct FullSession : Visit {
  FullSession() : Visit(std::make_unique<HeadlessScreen>()) {}
};

struct FullSessionInTheWindow : Visit {
  FullSessionInTheWindow() : Visit(WindowScreen::open()) {}
};

TEST_F(FullSession, WelcomeModeTemplateCountdownThreePhotosWithRetake) { walk(); }

// What the last guest was told (a Skip's "Job saved …") and what an operator's page said meanwhile
// are gone when the next guest presses START: the mode screen shows no trace of them.
TEST_F(FullSession, StartClearsTheMessagesOfTheLastGuestAndTheOperator) {
  app::set_status(app, "Job saved in Operations \u2192 Processing");
  app_builder::given(app).status_line(app_builder::Line::VideoAi, "Video AI source saved");
  tap("screen-start-button", [&] { return guest::mode_cards_shown(*app.booth.session); });
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(app.video_ai.video_ai_status, "");
}

// A guest who leaves the mode's screen by BACK ends the visit without the next guest pressing START:
// they land on the mode cards, and the mode they pick shows none of the last guest's texts.
TEST_F(FullSession, BackToTheModeCardsClearsTheMessagesOfTheLastGuest) {
  guest::BoothSession& s = *app.booth.session;
  tap("screen-start-button", [&] { return guest::mode_cards_shown(s); });
  tap("Photo", [&] { return s.phase == BoothPhase::Templates; });
  const std::string told = "Random Template is unavailable on this computer";
  app::set_status(app, told);
  app_builder::given(app).status_line(app_builder::Line::VideoAi, "Video AI source saved");
  draw();
  ASSERT_TRUE(labels_seen.contains(told));
  tap("\u2190 BACK", [&] { return guest::mode_cards_shown(s); });
  labels_seen.clear();
  tap("Photo", [&] { return s.phase == BoothPhase::Templates; });
  draw();
  EXPECT_FALSE(labels_seen.contains(told));
  EXPECT_EQ(app.shell.status, "");
  EXPECT_EQ(app.video_ai.video_ai_status, "");
}

TEST_F(FullSessionInTheWindow, WelcomeModeTemplateCountdownThreePhotosWithRetake) {
  REQUIRE_AVAILABLE(screen, "no X display with a renderer (run under xvfb-run)");
  walk();
}

}  // namespace
