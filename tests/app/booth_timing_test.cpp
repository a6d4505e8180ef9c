// The Timing page's save and the custom countdown clip row's actions.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <fstream>
#include <string_view>

#include "app/app.h"
#include "app/timing_page.h"
#include "desktop_recorder.h"
#include "headless.h"
#include "platform/desktop.h"
#include "store/store.h"
#include "support/app_builder.h"
#include "support/probe_log.h"
#include "test_support.h"
#include "ui_harness.h"

namespace {

TEST(TimingPage, ChangesAreSavedExceptInPreviewMode) {
  test_support::TempDataDir data;
  app::App app;
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 7; });
  // Each save below is checked by loading the preferences back from storage, because the App's own
  // copy already holds the new value whether or not anything was written.
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Timing saved on this computer");
  auto path = settings_ui::timing_conf_path();
  ASSERT_TRUE(path);
  auto stored = settings_ui::load_timing_preferences(*path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->countdownTimerSec, 7u);

  app_builder::given(app).preview(true);
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 1; });
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Preview only \u2014 Timing was not saved");
  // The App now holds 1 while storage still gives the 7 of the first save: preview mode lets the
  // value be edited but keeps it out of storage.
  EXPECT_EQ(settings_ui::load_timing_preferences(*path)->countdownTimerSec, 7u);

  // Preview goes off again so that the next refusal comes from the value itself and not from
  // preview mode.
  app_builder::given(app).preview(false);
  // not a mode: refused, nothing written
  app_builder::given(app).timing([](auto& t) { t.nextPhotoMode = "Auto"; });
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Could not save timing: invalid timing setting");
  // Mode names are case-sensitive: "Auto" is refused and the stored mode is still the lower-case
  // "auto".
  EXPECT_EQ(settings_ui::load_timing_preferences(*path)->nextPhotoMode, "auto");
}

TEST(TimingPage, EditorDrawsWithoutChanges) {
  headless::Gui gui;
  settings_ui::TimingPreferences t;
  // Starts as true so that the check after the frames passes only if the editor itself returned
  // false.
  bool changed = true;
  gui.frames(2, [&] {
    ImGui::Begin("timing");
    changed = views::timing::show_timing_editor(t);
    ImGui::End();
  });
  EXPECT_FALSE(changed);
  EXPECT_EQ(t, settings_ui::default_timing_preferences());
}

// Where the last frame drew the slider under `label`.
const probe_log::Item& slider_item(std::string_view label) {
  const auto* item = ui_test::find(ui_test::Kind::Text, label);
  // A fatal ASSERT needs a function that returns void, so a missing slider is reported here and
  // the test goes on with an empty item.
  EXPECT_TRUE(item) << label;
  // Static because the function returns a reference, which must outlive the call.
  static const probe_log::Item none{};
  return item ? *item : none;
}

// Draws the Timing page into a headless GUI and reads back from the probe log where things landed.
// Members are destroyed in reverse order, so the App goes first, while the GUI and the data
// directory still exist. The log outlives the fixture, so the destructor stops the recording and
// empties it.
struct TimingPageFixture : ::testing::Test {
  test_support::TempDataDir data;
  headless::Gui gui;
  app::App app;
  TimingPageFixture() { probe_log::set_recording(true); }
  ~TimingPageFixture() override {
    probe_log::set_recording(false);
    probe_log::clear();
  }
  void draw() {
    // The log holds one frame at a time. Anything found in it has to be copied or used before the
    // next draw.
    probe_log::clear();
    // A fixed place and size keep the coordinates measured in one frame valid for the pointer
    // moves of the next ones.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::draw_timing_page(app);
    ImGui::End();
  }
  void frame() {
    gui.frame([&] { draw(); });
  }
  std::uint32_t stored_get_ready() {
    return settings_ui::load_timing_preferences(settings_ui::timing_conf_path().value())->getReadyDelaySec;
  }
  // Presses the slider in its middle, moves the pointer to each x in turn (one frame each), lets go.
  // For every frame of the drag: whether the value changed, and whether a save was reported.
  std::vector<std::pair<bool, bool>> drag(std::string_view label, const std::vector<float>& xs) {
    frame();
    // A copy, not a reference: the frames below clear the log this item came from.
    const auto item = slider_item(label);
    const float y = (item.min.y + item.max.y) / 2;
    // The pointer rests on the slider for one frame before the button goes down, so the press
    // meets a slider that is already hovered.
    gui.mouse_move(ImVec2((item.min.x + item.max.x) / 2, y));
    frame();
    gui.mouse_button(0, true);
    frame();
    std::vector<std::pair<bool, bool>> seen;
    for (float x : xs) {
      // Read anew for each move. A change made by the press itself happened before this loop and
      // is not counted.
      const auto before = app.settings.timing.getReadyDelaySec;
      // Emptied before every move, so any text afterwards was set in this frame. The preview-mode
      // message counts as a report too.
      app::set_status(app, "");
      gui.mouse_move(ImVec2(x, y));
      frame();
      seen.emplace_back(app.settings.timing.getReadyDelaySec != before, !app.shell.status.empty());
    }
    // The release needs a frame of its own to be seen; without it the next drag would start with
    // the button still held.
    gui.mouse_button(0, false);
    frame();
    return seen;
  }
};

TEST_F(TimingPageFixture, ADragSavesOnceInEachFrameThatChangedAValue) {
  frame();
  const auto item = slider_item("Get Ready Delay");
  const float w = item.max.x - item.min.x;
  // To the left end in small steps (some move the value, some do not), then past it.
  std::vector<float> xs;
  // Gives 18 positions, from 0.5 down to -0.18 of the width; the last five lie left of the slider.
  // With values from 0 to 10, one step of 0.04 is worth roughly 0.4, so some frames cross to a new
  // value and others do not.
  for (float f = 0.5f; f >= -0.2f; f -= 0.04f) xs.push_back(item.min.x + w * f);
  const auto seen = drag("Get Ready Delay", xs);
  int changed_frames = 0;
  for (auto [changed, saved] : seen) {
    // Equality fails both ways: on a change that was not saved and on a save without a change.
    EXPECT_EQ(changed, saved);
    changed_frames += changed ? 1 : 0;
  }
  // Without this the loop above would also pass for a drag that never moved the value.
  EXPECT_GE(changed_frames, 3);
  EXPECT_FALSE(seen.back().first);  // past the end: nothing changes, nothing is written
  EXPECT_EQ(app.settings.timing.getReadyDelaySec, 0u);
  EXPECT_EQ(stored_get_ready(), 0u);

  app_builder::given(app).preview(true);
  // One move to 100 px past the right end, which must stop at the maximum of 10.
  const auto preview = drag("Get Ready Delay", {item.max.x + 100});
  EXPECT_EQ(app.settings.timing.getReadyDelaySec, 10u);
  EXPECT_EQ(app.shell.status, "Preview only \u2014 Timing was not saved");
  // Storage keeps the 0 of the first drag although the page now shows 10.
  EXPECT_EQ(stored_get_ready(), 0u);
}

// Each slider's number stands beside its rail, where the handle cannot cover it.
TEST_F(TimingPageFixture, EachSliderShowsItsNumberBesideItsRail) {
  app_builder::given(app).timing([](auto& t) { t.countdownTimerSec = 3; });
  frame();
  frame();
  struct Case {
    const char* label;
    std::uint32_t value;
  };
  const auto& t = app.settings.timing;
  for (const Case& c : {Case{"Get Ready Delay", t.getReadyDelaySec}, Case{"Countdown Timer", t.countdownTimerSec},
                        Case{"Retake Delay", t.retakeDelaySec}, Case{"Result Timeout", t.resultIdleTimeoutSec}}) {
    const auto rail = slider_item(c.label);
    bool beside = false;
    // A number counts if it starts at or right of the rail's end and overlaps the rail in height.
    // A rail from y 100 to 130 and a label from 105 to 125 match, since 105 < 130 and 125 > 100.
    // The height test matters because two sliders may show the same number.
    for (const auto& item : probe_log::items())
      if (item.kind == ui::probe::Item::Kind::Label && item.text == std::to_string(c.value) &&
          item.min.x >= rail.max.x && item.min.y < rail.max.y && item.max.y > rail.min.y)
        beside = true;
    EXPECT_TRUE(beside) << c.label;
  }
}

TEST_F(TimingPageFixture, ChoosingTheFrameRateAlreadySetSavesNothing) {
  // Opens the combo by its closed text, which includes the current value, then clicks an option.
  // The option is looked up after another frame because the list is only drawn once the combo is
  // open.
  auto choose = [&](std::string_view closed, std::string_view option) {
    frame();
    const auto* combo = ui_test::find(ui_test::Kind::Text, closed);
    ASSERT_TRUE(combo) << closed;
    gui.click(ImVec2((combo->min.x + combo->max.x) / 2, (combo->min.y + combo->max.y) / 2), [&] { draw(); });
    frame();
    const auto* item = ui_test::find(ui_test::Kind::Text, option);
    ASSERT_TRUE(item) << option;
    // Emptied after the combo was opened, so only the choice itself can leave a message.
    app::set_status(app, "");
    gui.click(ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2), [&] { draw(); });
    frame();
  };
  choose("Video FPS \u00b7 60", "60");
  EXPECT_EQ(app.shell.status, "");
  // No entry exists at all, so choosing 60 again did not even write unchanged values.
  EXPECT_FALSE(store::get_setting(settings_ui::timing_conf_path().value()));
  choose("Video FPS \u00b7 60", "30");
  EXPECT_EQ(app.settings.timing.videoRecordFps, 30u);
  EXPECT_EQ(app.shell.status, "Timing saved on this computer");
  EXPECT_EQ(settings_ui::load_timing_preferences(settings_ui::timing_conf_path().value())->videoRecordFps, 30u);
}

// A desktop whose open dialog answers with one path (none: cancelled), keeping the request.
class ChoosingDesktop : public platform::Desktop {
 public:
  std::optional<std::filesystem::path> answer;
  std::vector<platform::DialogRequest> asked;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest& r) override {
    // Noted before the answer is looked at, so cancelled dialogs are counted as well.
    asked.push_back(r);
    if (!answer) return std::nullopt;
    return std::vector<std::filesystem::path>{*answer};
  }
  core::Status open(const std::string&) override { return {}; }
};

TEST(CustomClipRow, ButtonsPreviewOrChooseAndImport) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  test_support::TempDataDir data;
  ui_test::Harness h;
  auto owned = std::make_unique<ChoosingDesktop>();
  // Ownership moves to the platform on the next line; this pointer stays usable until the old
  // desktop is put back at the end.
  ChoosingDesktop* desktop = owned.get();
  auto old_desktop = platform::set_desktop(std::move(owned));
  const core::Result<std::filesystem::path> dir = data.data_dir();
  const core::Result<std::filesystem::path> no_dir = core::fail_not_found("LOCALAPPDATA unavailable");
  sound::SoundSettings custom{"custom", true};
  std::string status = "old";
  bool exists = false, preview = false;
  // A pointer, so that the draw function, which captures by reference, can be switched to the
  // failing directory later.
  const core::Result<std::filesystem::path>* data_dir = &dir;
  auto draw = [&] {
    ui_test::in_window([&] { app::draw_custom_clip_row_actions(exists, preview, status, custom, *data_dir, 2); });
  };

  // Which buttons answer.
  struct Case {
    // Preview answers only when the clip exists, in preview mode too; Choose MP3 depends only on
    // preview mode being off.
    bool exists, preview, preview_enabled, choose_enabled;
  } cases[] = {{false, false, false, true}, {true, false, true, true}, {true, true, true, false}};
  for (const Case& c : cases) {
    exists = c.exists;
    preview = c.preview;
    h.frame(draw);
    ASSERT_TRUE(ui_test::find(ui_test::Kind::Button, "\u25b6 Preview"));
    ASSERT_TRUE(ui_test::find(ui_test::Kind::Button, "Choose MP3"));
    EXPECT_EQ(ui_test::find(ui_test::Kind::Button, "\u25b6 Preview")->enabled, c.preview_enabled) << c.exists;
    EXPECT_EQ(ui_test::find(ui_test::Kind::Button, "Choose MP3")->enabled, c.choose_enabled) << c.preview;
  }
  exists = false;
  preview = false;

  // The dialog asks for MP3 files; its answer is imported as that row's clip.
  const auto mp3 = data.root() / "two.MP3";
  // The length of 10 is given because the text contains zero bytes, at which a plain literal would
  // be cut short. The temporary stream closes at the end of the statement, so the file is complete
  // before it is imported.
  std::ofstream(mp3, std::ios::binary) << std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
  desktop->answer = mp3;
  ASSERT_TRUE(h.click(ui_test::Kind::Button, "Choose MP3", draw));
  ASSERT_EQ(desktop->asked.size(), 1u);
  ASSERT_TRUE(desktop->asked[0].filter);
  EXPECT_EQ(desktop->asked[0].filter->extensions, std::vector<std::string>{"mp3"});
  EXPECT_EQ(status, "Countdown 2 MP3 imported");
  EXPECT_TRUE(sound::custom_clip_exists(*dir, 2));

  desktop->answer.reset();  // cancelled: the status line empties
  ASSERT_TRUE(h.click(ui_test::Kind::Button, "Choose MP3", draw));
  EXPECT_EQ(status, "");
  EXPECT_EQ(desktop->asked.size(), 2u);

  // The row trusts this flag and does not look for the clip itself, so it must be set for the
  // Preview button to take the click.
  exists = true;
  data_dir = &no_dir;
  ASSERT_TRUE(h.click(ui_test::Kind::Button, "\u25b6 Preview", draw));
  EXPECT_EQ(status, "Sound storage is unavailable");
  EXPECT_EQ(desktop->asked.size(), 2u);  // no dialog for a preview
  platform::set_desktop(std::move(old_desktop));
}

TEST(CustomClipRow, PreviewAndImportOutcomes) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  test_support::TempDataDir data;
  const core::Result<std::filesystem::path> dir = data.data_dir();
  const core::Result<std::filesystem::path> no_dir = core::fail_not_found("LOCALAPPDATA unavailable");
  sound::SoundSettings custom{"custom", true};
  std::string status = "old";

  app::preview_custom_clip(status, custom, no_dir, 2);
  EXPECT_EQ(status, "Sound storage is unavailable");
  // Has to run before the import at the end of this test, which creates clip 2; until then the
  // directory is there but the clip is not.
  app::preview_custom_clip(status, custom, dir, 2);
  EXPECT_EQ(status, "Could not play sound: countdown MP3 unavailable");

  app::import_chosen_clip(status, std::optional<std::filesystem::path>{}, dir, 2);
  EXPECT_EQ(status, "");  // cancelled
  // The choice has three forms: a path, an empty optional for a cancelled dialog, and an error,
  // whose text is carried into the status.
  app::import_chosen_clip(status, core::fail_other("Windows file dialog error 7"), dir, 2);
  EXPECT_EQ(status, "Could not select MP3: Windows file dialog error 7");

  const auto text = data.root() / "voice.mp3";
  std::ofstream(text) << "hello";
  // This file is no MP3 either, yet the missing storage is what gets reported.
  app::import_chosen_clip(status, std::optional{text}, no_dir, 2);
  EXPECT_EQ(status, "Sound storage is unavailable");
  // The name ends in .mp3 but the content is plain text: the import goes by the content.
  app::import_chosen_clip(status, std::optional{text}, dir, 2);
  EXPECT_EQ(status, "Could not import MP3: file is not MP3 audio");

  const auto mp3 = data.root() / "two.MP3";
  std::ofstream(mp3, std::ios::binary) << std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
  app::import_chosen_clip(status, std::optional{mp3}, dir, 2);
  EXPECT_EQ(status, "Countdown 2 MP3 imported");
  EXPECT_TRUE(sound::custom_clip_exists(*dir, 2));
}

}  // namespace
