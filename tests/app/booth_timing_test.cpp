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
#include "test_support.h"
#include "ui_harness.h"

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

// The child window of the last frame whose name holds `part` ("page/Capture_…").
ImGuiWindow* child_window(std::string_view part) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  return nullptr;
}

TEST(TimingPage, AMovedSliderIsSavedAndTheOutcomeShown) {
  test_support::TempDataDir data;
  headless::Gui gui;
  app::App app;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    app::draw_timing_page(app);
    ImGui::End();
  };
  gui.frames(2, draw);
  ImGuiWindow* capture = child_window("page/Capture");
  ASSERT_TRUE(capture);
  // Down the card's middle until the Get Ready Delay slider is under the pointer.
  const ImGuiID slider = ImHashStr("##get-ready", 0, capture->ID);
  float y = capture->Pos.y;
  for (; y < capture->Pos.y + capture->Size.y; y += 2) {
    gui.mouse_move(ImVec2(capture->Pos.x + capture->Size.x / 2, y));
    gui.frame(draw);
    if (ImGui::GetCurrentContext()->HoveredId == slider) break;
  }
  ASSERT_EQ(ImGui::GetCurrentContext()->HoveredId, slider);
  // Pressed in the middle and dragged past one end of the slider.
  const float middle = capture->Pos.x + capture->Size.x / 2;
  const float left = capture->Pos.x - 100, right = capture->Pos.x + capture->Size.x + 100;
  auto drag_to = [&](float x) {
    gui.mouse_move(ImVec2(middle, y));
    gui.frame(draw);
    gui.mouse_button(0, true);
    gui.frame(draw);
    gui.mouse_move(ImVec2(x, y));
    gui.frame(draw);
    gui.mouse_button(0, false);
    gui.frames(2, draw);
  };

  drag_to(left);
  EXPECT_EQ(app.settings.timing.getReadyDelaySec, 0u);
  EXPECT_EQ(app.shell.status, "Timing saved on this computer");
  const auto path = settings_ui::timing_conf_path().value();
  EXPECT_EQ(settings_ui::load_timing_preferences(path)->getReadyDelaySec, 0u);

  app.shell.preview_mode = true;
  drag_to(right);
  EXPECT_EQ(app.settings.timing.getReadyDelaySec, 10u);
  EXPECT_EQ(app.shell.status, "Preview only \u2014 Timing was not saved");
  EXPECT_EQ(settings_ui::load_timing_preferences(path)->getReadyDelaySec, 0u);
}

// A desktop whose open dialog answers with one path (none: cancelled), keeping the request.
class ChoosingDesktop : public platform::Desktop {
 public:
  std::optional<std::filesystem::path> answer;
  std::vector<platform::DialogRequest> asked;
  std::optional<std::vector<std::filesystem::path>> show_dialog(const platform::DialogRequest& r) override {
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
  ChoosingDesktop* desktop = owned.get();
  auto old_desktop = platform::set_desktop(std::move(owned));
  const core::Result<std::filesystem::path> dir = data.data_dir();
  const core::Result<std::filesystem::path> no_dir = core::fail_not_found("LOCALAPPDATA unavailable");
  sound::SoundSettings custom{"custom", true};
  std::string status = "old";
  bool exists = false, preview = false;
  const core::Result<std::filesystem::path>* data_dir = &dir;
  auto draw = [&] {
    ui_test::in_window([&] { app::draw_custom_clip_row_actions(exists, preview, status, custom, *data_dir, 2); });
  };

  // Which buttons answer.
  struct Case {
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
