// The screen saver inside the per-frame update's last step, on an injected clock: it starts only on
// the idle guest booth, shows the active Event's saved Results in place of the whole interface, and
// the input that ends it reaches no widget.
#include "app/screen_saver.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <imgui_internal.h>
#include "app/jobs_booth.h"
#include "app/steps.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "headless.h"
#include "image/codec.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ImGui keeps a window in its list after it stops being drawn, so the name alone proves nothing;
// Active tells whether it was begun in the latest frame. A part of the name is enough because a
// child window's full name also holds its parent's name and an id.
bool window_active(std::string_view part) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.Windows.Size; ++i)
    if (std::string_view(g.Windows[i]->Name).find(part) != std::string_view::npos && g.Windows[i]->Active) return true;
  return false;
}

// The tests never sleep: each passes its own time to frame(), counted from t0.
struct SaverApp : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui;
  app::App app;
  app::Frame last;
  app::Instant t0 = app::Clock::now();

  // Leaves the booth in the one state that can start the saver: booth page, signed in, active
  // Event, a session running and a 5 second idle limit.
  SaverApp() {
    app_builder::given(app).on_page("booth").signed_in("acct-1", "Booth Co");
    nlohmann::json event = {
        {"id", "ev-1"},
        {"name", "Party"},
        {"boothSettings", {{"enabledModes", {"photo", "animated"}}, {"photoTemplateIds", {"tmpl-1"}}}}};
    app_builder::given(app).events({event}).active_event("ev-1");
    app::start_booth_session(app, event, {});
    app_builder::given(app).welcome_screen([](auto& w) {
      w.screenSaverEnabled = true;
      w.screenSaverIdleSec = 5;
    });
  }

  // A saved Result of the active Event, as a save leaves it.
  void save_result(int n) {
    // Zero padding to 12 digits keeps the id in UUID form: n = 1 ends in 000000000001. A different
    // n gives a different folder, so two calls leave two Results.
    const std::string id = fmt::format("00000000-0000-4000-8000-{:012}", n);
    const fs::path folder = core::results_dir().value() / "acct-1" / "ev-1" / id;
    fs::create_directories(folder);
    nlohmann::json meta = {
        {"accountId", "acct-1"}, {"eventId", "ev-1"}, {"id", id}, {"originalCount", 1}, {"templateId", "tmpl-1"}};
    // The metadata goes through the store, while the images are written as plain files. Its ids
    // repeat the folder path: account, Event, Result.
    ASSERT_TRUE(store::put_setting(folder / "metadata.json", meta.dump()));
    auto png = image::encode_png(image::RgbaImage(40, 30, 10, 20, 30, 255)).value();
    ASSERT_TRUE(
        fsutil::write_file_atomic(folder / "result.png", {reinterpret_cast<const char*>(png.data()), png.size()}));
    ASSERT_TRUE(fsutil::write_file_atomic(folder / "original-1.jpg", "x"));
  }

  void frame(app::Instant at, platform::FrameInput input = {}) {
    gui.frame([&] {
      // Frame is reset each time, so ended and repaint_after, read by the tests afterwards, come
      // from this frame alone.
      last = app::Frame{};
      last.now = at;
      last.input = input;
      app::frame_screen_saver_and_panels(app, last);
    });
  }
};

TEST_F(SaverApp, IdleFiveShowsTheEventsPhotosAndTheEndingInputReachesNoWidget) {
  save_result(1);
  save_result(2);
  // The press below lands on START when no saver shows.
  probe_log::set_recording(true);
  probe_log::clear();
  frame(t0);
  const auto* start = probe_log::find(ui::probe::Item::Kind::Button, "screen-start-button");
  ASSERT_TRUE(start);
  // Copied out as a point because later presses need the button's centre after recording has
  // stopped.
  const ImVec2 kStart((start->min.x + start->max.x) / 2, (start->min.y + start->max.y) / 2);
  probe_log::set_recording(false);
  gui.mouse_move(kStart);
  gui.mouse_button(0, true);
  // Press and release take a frame each, since ImGui reports a click on the release. Both run at
  // t0, so the idle count still starts there.
  frame(t0, {.guest_activity = true, .buttons_or_keys = true});
  gui.mouse_button(0, false);
  frame(t0, {.buttons_or_keys = true});
  // Proves that kStart really hits START; otherwise the later check that the cards stay hidden
  // would pass for a press that missed.
  ASSERT_TRUE(guest::mode_cards_shown(*app.booth.session));
  guest::leave_mode_cards(*app.booth.session);
  gui.mouse_move(ImVec2(-100, -100));
  frame(t0);
  EXPECT_TRUE(window_active("/welcome"));
  ASSERT_TRUE(last.repaint_after);
  EXPECT_LE(*last.repaint_after, 1000ms);  // the idle clock is counted without input
  // 4.9 seconds is just short of the limit; the frame at exactly 5 seconds starts the saver, so
  // the limit itself counts as idle.
  frame(t0 + 4900ms);
  EXPECT_FALSE(app.booth.screen_saver.active);

  frame(t0 + 5s);
  EXPECT_TRUE(app.booth.screen_saver.active);
  EXPECT_TRUE(last.ended);
  ASSERT_EQ(app.booth.screen_saver.photos.size(), 2u);
  EXPECT_EQ(*last.repaint_after, 250ms);
  frame(t0 + 6s);
  EXPECT_FALSE(window_active("/welcome"));  // the saver replaces the whole interface

  // A press on the middle of the screen ends it: that frame draws nothing else, START stays unpressed.
  gui.mouse_move(kStart);
  gui.mouse_button(0, true);
  // The same press as before, now with the saver up: it ends the saver, and the frame still counts
  // as ended, so the booth is not drawn under the pointer.
  frame(t0 + 7s, {.guest_activity = true, .buttons_or_keys = true});
  EXPECT_TRUE(last.ended);
  EXPECT_FALSE(app.booth.screen_saver.active);
  EXPECT_FALSE(window_active("/welcome"));
  gui.mouse_button(0, false);
  // The release arrives with the booth drawn again. START never saw the press, so no click
  // results.
  frame(t0 + 7100ms, {.buttons_or_keys = true});
  EXPECT_FALSE(guest::mode_cards_shown(*app.booth.session));
  EXPECT_TRUE(window_active("/welcome"));
  // The clock started again with the input.
  frame(t0 + 11s);
  EXPECT_FALSE(app.booth.screen_saver.active);
}

// The first row is the control, and each other row breaks one condition, so a row that shows
// nothing can be put down to that condition.
TEST_F(SaverApp, OnlyTheIdleBoothInPhaseZeroStartsIt) {
  save_result(1);
  struct Case {
    const char* what;
    std::function<void(app::App&)> change;
    bool shows;
  };
  const Case cases[] = {
      {"the idle booth", [](app::App&) {}, true},
      {"another page", [](app::App& a) { app_builder::given(a).on_page("events"); }, false},
      {"saver disabled",
       [](app::App& a) { app_builder::given(a).welcome_screen([](auto& w) { w.screenSaverEnabled = false; }); }, false},
      {"no session", [](app::App& a) { app_builder::given(a).no_session(); }, false},
      {"phase past 0", [](app::App& a) { app_builder::given(a).guest_at_capture(guest::BoothMode::Photo, "tmpl-1"); },
       false},
      {"no account", [](app::App& a) { app_builder::given(a).no_account(); }, false},
  };
  for (const auto& c : cases) {
    app::App& a = app;
    // All rows share one App, so this undoes what the previous row changed: page, account, saver
    // switch and saver state. The session is started again below for the same reason, and the
    // row's own change comes last.
    app_builder::given(a)
        .fresh(app_builder::Fresh::ScreenSaver)
        .on_page("booth")
        .account_id("acct-1")
        .welcome_screen([](auto& w) { w.screenSaverEnabled = true; });
    app::start_booth_session(a, a.account.events[0], {});
    c.change(a);
    // The first frame starts the idle count; the second, 60 seconds later, is far past the limit.
    frame(t0);
    frame(t0 + 60s);
    EXPECT_EQ(a.booth.screen_saver.active && !a.booth.screen_saver.photos.empty(), c.shows) << c.what;
  }
}

TEST_F(SaverApp, AnEventWithoutPhotosKeepsTheBoothAndRestartsTheClock) {
  frame(t0);
  frame(t0 + 5s);
  EXPECT_FALSE(app.booth.screen_saver.active);
  EXPECT_FALSE(last.ended);
  EXPECT_TRUE(window_active("/welcome"));
  // The failed start moves last_input to the time of the attempt, so the next one comes a full
  // idle period later and not on the following frame.
  EXPECT_EQ(app.booth.screen_saver.last_input, t0 + 5s);
}

TEST_F(SaverApp, PreviewShowsUntilInputWhateverThePage) {
  save_result(1);
  app_builder::given(app).on_page("screen");
  // The preview flag alone brings no photos, so they are loaded before it is set.
  views::screen_saver::load_event_photos(app.booth.screen_saver, core::results_dir().value(), "acct-1", "ev-1", t0);
  ASSERT_EQ(app.booth.screen_saver.photos.size(), 1u);
  app_builder::given(app).screen_saver_preview();
  // The saver shows at t0 itself, with no idle time and on the Screen page, because the preview
  // skips the conditions of the idle start.
  frame(t0);
  EXPECT_TRUE(last.ended);
  EXPECT_EQ(*last.repaint_after, 250ms);
  // Pointer movement alone is enough to close the preview. The flag is cleared in this frame, yet
  // the interface returns only in the next one.
  frame(t0 + 1s, {.pointer_moved = true});
  EXPECT_TRUE(last.ended);  // the closing input reaches nothing
  EXPECT_FALSE(app.booth.screen_saver_preview);
  frame(t0 + 2s);
  EXPECT_FALSE(last.ended);
}

}  // namespace
