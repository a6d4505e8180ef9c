// The Timing page's save and the custom countdown clip row's actions.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "app/timing_page.h"
#include "headless.h"
#include "store/store.h"
#include "test_support.h"

namespace {

TEST(TimingPage, ChangesAreSavedExceptInPreviewMode) {
  test_support::TempDataDir data;
  app::App app;
  app.settings.timing.countdownTimerSec = 7;
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Timing saved on this computer");
  auto path = settings_ui::timing_conf_path();
  ASSERT_TRUE(path);
  auto stored = settings_ui::load_timing_preferences(*path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->countdownTimerSec, 7u);

  app.shell.preview_mode = true;
  app.settings.timing.countdownTimerSec = 1;
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Preview only \u2014 Timing was not saved");
  EXPECT_EQ(settings_ui::load_timing_preferences(*path)->countdownTimerSec, 7u);

  app.shell.preview_mode = false;
  app.settings.timing.nextPhotoMode = "Auto";  // not a mode: refused, nothing written
  app::save_timing_change(app);
  EXPECT_EQ(app.shell.status, "Could not save timing: invalid timing setting");
  EXPECT_EQ(settings_ui::load_timing_preferences(*path)->nextPhotoMode, "auto");
}

TEST(TimingPage, EditorDrawsWithoutChanges) {
  headless::Gui gui;
  settings_ui::TimingPreferences t;
  bool changed = true;
  gui.frames(2, [&] {
    ImGui::Begin("timing");
    changed = views::timing::show_timing_editor(t);
    ImGui::End();
  });
  EXPECT_FALSE(changed);
  EXPECT_EQ(t, settings_ui::default_timing_preferences());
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
  app::preview_custom_clip(status, custom, dir, 2);
  EXPECT_EQ(status, "Could not play sound: countdown MP3 unavailable");

  app::import_chosen_clip(status, std::optional<std::filesystem::path>{}, dir, 2);
  EXPECT_EQ(status, "");  // cancelled
  app::import_chosen_clip(status, core::fail_other("Windows file dialog error 7"), dir, 2);
  EXPECT_EQ(status, "Could not select MP3: Windows file dialog error 7");

  const auto text = data.root() / "voice.mp3";
  std::ofstream(text) << "hello";
  app::import_chosen_clip(status, std::optional{text}, no_dir, 2);
  EXPECT_EQ(status, "Sound storage is unavailable");
  app::import_chosen_clip(status, std::optional{text}, dir, 2);
  EXPECT_EQ(status, "Could not import MP3: file is not MP3 audio");

  const auto mp3 = data.root() / "two.MP3";
  std::ofstream(mp3, std::ios::binary) << std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
  app::import_chosen_clip(status, std::optional{mp3}, dir, 2);
  EXPECT_EQ(status, "Countdown 2 MP3 imported");
  EXPECT_TRUE(sound::custom_clip_exists(*dir, 2));
}

}  // namespace
