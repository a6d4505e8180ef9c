// The Sound page: the countdown voice choices and their saves, and the test countdown on the frame's
// clock with the audio layer's record of what played (SDL's dummy audio device).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

#include "app/app.h"
#include "app/sound_page.h"
#include "base/assets.h"
#include "base/fsutil.h"
#include "core/core.h"
#include "platform/audio.h"
#include "support/app_builder.h"
#include "test_support.h"
#include "ui_harness.h"

namespace {

using namespace std::chrono_literals;
namespace sound_sp = views::sound_page;

// Drives the Sound page's actions and its test countdown over a temporary data folder, and checks
// the status text, the saved settings and the clips the audio layer recorded. Each test starts
// from an app with two Events, one with the countdown voice on and one with it off, then applies
// actions and steps the countdown at chosen offsets from t0. Nothing waits for real time: the
// clock is what the helpers write into the frame. The record of played clips lives in the platform
// layer, outside the app, so it is emptied when the fixture is built and again at each read.
struct SoundPage : ::testing::Test {
  // Declared before app, so it is built first and destroyed last.
  test_support::TempDataDir data;
  app::App app;
  // Read once: later instants are t0 plus an offset, so results do not depend on how fast the test
  // runs.
  app::Instant t0 = app::Clock::now();

  // The driver must be in the environment before SDL opens its audio, and the last argument, 1,
  // replaces a driver already set there.
  SoundPage() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::clear_played_sounds();
    app_builder::given(app).events(
        {nlohmann::json{{"id", "ev1"}, {"boothSettings", {{"countdownVoiceEnabled", true}}}},
         nlohmann::json{{"id", "quiet"}, {"boothSettings", {{"countdownVoiceEnabled", false}}}}});
    app_builder::given(app).active_event("ev1");
  }
  // Puts a built-in clip where custom clip n is looked up, without going through the import. A
  // failed ASSERT returns from this helper alone, so the calling test is marked failed but runs
  // on.
  void import_clip(int n) {
    auto bytes = assets::find("sounds/female-eng/" + std::to_string(n) + ".mp3");
    ASSERT_TRUE(bytes);
    auto path = sound::custom_clip_path(*core::app_data_dir(), n);
    ASSERT_TRUE(fsutil::write_file_atomic(
        *path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  }
  // The numbers whose clips were started since the last call.
  std::vector<std::string> played() {
    std::vector<std::string> names;
    for (const auto& p : platform::played_sounds()) names.push_back(p.filename().string());
    // Emptied after copying, so the next call gives only later clips.
    platform::clear_played_sounds();
    return names;
  }
  struct Step {
    std::optional<std::uint32_t> shown;
    bool complete = false;
  };
  // Runs one frame at t0 + after. An empty shown means that no number is on screen.
  Step at(std::chrono::milliseconds after) {
    app::Frame f;
    f.now = t0 + after;
    Step s;
    s.shown = app::step_sound_test(app, f, s.complete);
    return s;
  }
  // The offset is the moment the count begins: a run started at 1000ms shows its first number at
  // at(1000ms).
  void start_test(std::chrono::milliseconds after = 0ms) {
    app::Frame f;
    f.now = t0 + after;
    app::apply_sound_action(app, f, sound_sp::TestCountdown{});
  }
};

TEST_F(SoundPage, TestCountdownCountsDownOnTheFrameClock) {
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 3; });
  start_test();
  EXPECT_EQ(app.shell.status, "Testing active Event countdown");
  EXPECT_EQ(at(0ms).shown, 3u);
  EXPECT_EQ(played(), std::vector<std::string>{"3.mp3"});
  // A number holds for its whole second: 3 from 0 to 999 ms, 2 from 1000 ms, 1 from 2000 ms, and
  // the end comes at 3000 ms.
  EXPECT_EQ(at(999ms).shown, 3u);
  EXPECT_EQ(at(1000ms).shown, 2u);
  EXPECT_EQ(at(1500ms).shown, 2u);
  EXPECT_EQ(at(2000ms).shown, 1u);
  // Four steps were taken since the last read but only two clips started: repeating a number, as
  // at 999 and 1500 ms, does not start its clip again.
  EXPECT_EQ(played(), (std::vector<std::string>{"2.mp3", "1.mp3"}));
  auto before_end = at(2999ms);
  EXPECT_EQ(before_end.shown, 1u);
  EXPECT_FALSE(before_end.complete);
  auto end = at(3000ms);
  EXPECT_TRUE(end.complete);
  EXPECT_FALSE(end.shown);
  // The finished run is removed from the settings, which is why a later step has nothing to
  // report.
  EXPECT_FALSE(app.settings.sound_test);
  EXPECT_FALSE(at(4000ms).complete);  // the end is told once
  EXPECT_EQ(app.shell.status, "Testing active Event countdown");
}

TEST_F(SoundPage, CustomClipsOneAndThreeOnlyLeaveTwoSilentWithoutAMessage) {
  app_builder::given(app).sound({"custom", true});
  import_clip(1);
  import_clip(3);
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 3; });
  start_test();
  at(0ms);
  at(1000ms);
  at(2000ms);
  EXPECT_TRUE(at(3000ms).complete);
  // A missing custom clip is skipped, not replaced by a built-in one, and the count keeps its
  // pace.
  EXPECT_EQ(played(), (std::vector<std::string>{"3.mp3", "1.mp3"}));
  EXPECT_EQ(app.shell.status, "Testing active Event countdown");
}

TEST_F(SoundPage, ZeroSecondsCompletesAtOnceAndSilentRunsPlayNothing) {
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 0; });
  start_test();
  auto first = at(0ms);
  EXPECT_TRUE(first.complete);
  EXPECT_FALSE(first.shown);

  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 9; });  // at most seven numbers
  app_builder::given(app).active_event("quiet");                             // the Event keeps its countdown silent
  start_test();
  EXPECT_EQ(at(0ms).shown, 7u);
  app_builder::given(app).countdown_voice(false).active_event("ev1");  // the switch is off
  start_test(1000ms);
  EXPECT_EQ(at(1000ms).shown, 7u);
  // One read covers all three runs, the zero-second one included, since the record was last
  // emptied by the fixture.
  EXPECT_TRUE(played().empty());

  // No Event in the list has this id, so the start is refused with a message.
  app_builder::given(app).active_event("gone");
  start_test();
  EXPECT_EQ(app.shell.status, "Select an active Event first");
  // The tone is worked out from the status text alone, so rewording a message can change its
  // colour.
  EXPECT_EQ(sound_sp::sound_status_tone(app.shell.status), ui::Tone::Danger);
  EXPECT_EQ(sound_sp::sound_status_tone("Could not save Sound: disk full"), ui::Tone::Danger);
  EXPECT_EQ(sound_sp::sound_status_tone("Sound preset saved"), ui::Tone::Accent);
}

TEST_F(SoundPage, PresetAndSwitchAreSavedOutsidePreviewOnly) {
  app::Frame f;
  app::apply_sound_action(app, f, sound_sp::ChooseSoundPreset{"male-eng"});
  EXPECT_EQ(app.shell.status, "Sound preset saved");
  // Read back from disk, since app.settings alone would not prove a save.
  EXPECT_EQ(sound::load_sound_settings(*core::app_data_dir())->preset, "male-eng");
  app::apply_sound_action(app, f, sound_sp::SetSoundEnabled{false});
  EXPECT_FALSE(sound::load_sound_settings(*core::app_data_dir())->enabled);

  app_builder::given(app).preview(true);
  // Cleared first, so that the empty status checked below shows the switch reported nothing.
  app::set_status(app, "");
  app::apply_sound_action(app, f, sound_sp::SetSoundEnabled{true});
  EXPECT_TRUE(app.settings.sound.enabled);
  EXPECT_EQ(app.shell.status, "");
  app::apply_sound_action(app, f, sound_sp::ChooseSoundPreset{"female-eng"});
  EXPECT_EQ(app.shell.status, "Preview Sound preset selected");
  EXPECT_EQ(app.settings.sound.preset, "female-eng");
  // The file still holds the values saved before preview, while the app in memory has female-eng
  // and the voice on.
  EXPECT_EQ(*sound::load_sound_settings(*core::app_data_dir()), (sound::SoundSettings{"male-eng", false}));
}

TEST_F(SoundPage, CardsFollowThePresetAndTheActiveEvent) {
  ui_test::Harness h{ImVec2(1200, 900)};
  auto draw = [&] {
    ui_test::in_window([&] {
      app::Frame f;
      app::draw_sound_page(app, f);
    });
  };
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Button, "Preview voice (3)"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, "Custom clips are off") ||
              ui_test::drawn(ui_test::Kind::Text, "Custom clips are off"));
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "uses active Event"));

  ASSERT_TRUE(h.click(ui_test::Kind::Button, "Custom MP3", draw));
  EXPECT_EQ(app.settings.sound.preset, "custom");
  // Written straight to disk between two frames: the next draw has to find it by itself.
  import_clip(2);
  h.frame(draw);
  EXPECT_FALSE(ui_test::drawn(ui_test::Kind::Button, "Preview voice (3)"));
  // All seven rows are listed, though only clip 2 exists.
  for (int n = 1; n <= 7; ++n) EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Label, std::to_string(n) + ".mp3")) << n;
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Pill, "READY"));

  app_builder::given(app).active_event("");
  h.frame(draw);
  EXPECT_TRUE(ui_test::drawn(ui_test::Kind::Text, "no active Event"));
}

}  // namespace
