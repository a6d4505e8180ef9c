#include "app/demo_window.h"
#include "support/probe_log.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "headless.h"
#include "test_support.h"
#include "ui/widgets.h"

namespace {

using guest::BoothMode;

class DemoWindow : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  headless::Gui gui{ImVec2(1200, 850)};
  std::unique_ptr<app::DemoApp> demo = make_demo();
  std::unique_ptr<app::DemoApp> make_demo() {
    auto d = app::create_demo_app();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    gui.io().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the window's renderer does this on its first frame
    return d;
  }
  app::Frame run(app::Instant now) {
    app::Frame f;
    f.now = now;
    gui.frame([&] {
      probe_log::clear();
      app::demo_update(*demo, f);
    });
    return f;
  }
  void SetUp() override { probe_log::set_recording(true); }
  void TearDown() override {
    probe_log::set_recording(false);
    probe_log::clear();
  }
  // Draws a frame, then clicks the middle of the button drawn with `text` as a pointer does
  // (hover, press, release).
  void click(std::string_view text, app::Instant now) {
    run(now);
    const probe_log::Item* item = probe_log::find(ui::probe::Item::Kind::Button, text);
    ASSERT_TRUE(item) << "no button " << text;
    ASSERT_TRUE(item->enabled) << text;
    const ImVec2 at((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    gui.mouse_move(at);
    run(now);
    gui.click(at, [&] {
      probe_log::clear();
      app::Frame f;
      f.now = now;
      app::demo_update(*demo, f);
    });
    gui.mouse_move(ImVec2(-100, -100));
  }
  bool drawn(std::string_view text) { return probe_log::find(ui::probe::Item::Kind::Button, text) != nullptr; }
  // Where the last frame drew the sample photo (the union of its quads), or nothing.
  std::optional<ImRect> sample_drawn() {
    if (!demo->sample) return std::nullopt;
    std::optional<ImRect> out;
    const ImDrawData* dd = gui.draw_data();
    for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
      const ImDrawList* list = dd->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId != demo->sample->id() || cmd.ElemCount == 0) continue;
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
          const ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos;
          if (!out) out = ImRect(p, p);
          out->Add(p);
        }
      }
    }
    return out;
  }
};

TEST_F(DemoWindow, ProcessedModesShowProcessingForThreeSeconds) {
  for (auto [mode, processed] : {std::pair{BoothMode::Photo, false},
                                 {BoothMode::Ai, true},
                                 {BoothMode::Animated, false},
                                 {BoothMode::FaceSwap, true},
                                 {BoothMode::ReviewAi, true},
                                 {BoothMode::Horoscope, true},
                                 {BoothMode::Tethered, false}}) {
    EXPECT_EQ(app::demo_mode_is_processed(mode), processed);
  }
  auto start = app::Clock::now();
  demo->welcome_dismissed = true;
  demo->chosen_mode = BoothMode::Ai;
  demo->shots_taken = 2;
  demo->processing_started = start;
  auto f = run(start + std::chrono::seconds(1));
  EXPECT_TRUE(demo->processing_started);
  EXPECT_EQ(f.repaint_after, std::chrono::milliseconds(30));
  run(start + std::chrono::seconds(3));
  EXPECT_FALSE(demo->processing_started);  // the frame that reaches 1 already shows the result
  EXPECT_EQ(demo->shots_taken, 2u);
  app::restart_demo_run(*demo);
  EXPECT_FALSE(demo->chosen_mode);
  EXPECT_FALSE(demo->welcome_dismissed);
  EXPECT_EQ(demo->shots_taken, 0u);
}

TEST_F(DemoWindow, OperatorWorkspaceAndBackToTheGuestFlow) {
  auto now = app::Clock::now();
  run(now);
  gui.mouse_move(ImVec2(1200 - 16 - 40, 16 + 17));  // hover first, as a real pointer does
  run(now);
  gui.click(ImVec2(1200 - 16 - 40, 16 + 17), [&] {
    app::Frame f;
    f.now = now;
    app::demo_update(*demo, f);
  });
  ASSERT_TRUE(demo->operator_mode);
  ASSERT_TRUE(demo->operator_app);
  EXPECT_TRUE(demo->operator_app->shell.preview_mode);
  EXPECT_EQ(demo->operator_app->shell.page_id, "screen");

  // The operator edits the take-photo text and launches the booth.
  demo->operator_app->settings.live_view_settings.fullScreenTakePhotoButtonText = "SMILE";
  demo->operator_app->shell.page_id = "booth";
  demo->chosen_mode = BoothMode::Photo;
  demo->shots_taken = 1;
  run(now);
  EXPECT_FALSE(demo->operator_mode);
  EXPECT_EQ(demo->live_view_settings.fullScreenTakePhotoButtonText, "SMILE");
  EXPECT_FALSE(demo->chosen_mode);
  EXPECT_EQ(demo->shots_taken, 0u);
  app::App* kept = demo->operator_app.get();
  run(now);  // guest flow again; the workspace is kept for the next visit
  EXPECT_EQ(demo->operator_app.get(), kept);
}

TEST_F(DemoWindow, GuestFlowByClicksOverTheSamplePhoto) {
  const auto now = app::Clock::now();
  run(now);
  click("screen-start-button", now);
  ASSERT_TRUE(demo->welcome_dismissed);
  click("Photo", now);
  ASSERT_EQ(demo->chosen_mode, BoothMode::Photo);

  // PHOTO 1 / 2 offers no RETAKE; PHOTO 2 / 2 does, and it steps back one photo.
  run(now);
  EXPECT_FALSE(drawn("RETAKE"));
  click("TAKE PHOTO", now);
  ASSERT_EQ(demo->shots_taken, 1u);
  click("RETAKE", now);
  EXPECT_EQ(demo->shots_taken, 0u);
  click("TAKE PHOTO", now);
  click("TAKE PHOTO", now);
  ASSERT_EQ(demo->shots_taken, 2u);
  EXPECT_FALSE(demo->processing_started) << "the photo mode goes straight to the result";

  // YOUR RESULT: the sample photo in the media area (left of the actions), NEW SESSION restarts.
  run(now);
  const probe_log::Item* new_session = probe_log::find(ui::probe::Item::Kind::Button, "NEW SESSION");
  ASSERT_TRUE(new_session);
  auto picture = sample_drawn();
  ASSERT_TRUE(picture) << "the sample photo is drawn";
  EXPECT_GT(picture->GetWidth(), 200);
  EXPECT_LT(picture->Max.x, new_session->min.x);
  click("NEW SESSION", now);
  EXPECT_FALSE(demo->welcome_dismissed);
  EXPECT_FALSE(demo->chosen_mode);
  EXPECT_EQ(demo->shots_taken, 0u);

  // A processed mode shows the sample photo beside the progress; BACK on PHOTO 2 / 2 discards
  // the photo and the mode and leads to the mode choice.
  demo->welcome_dismissed = true;
  demo->chosen_mode = BoothMode::Ai;
  click("TAKE PHOTO", now);
  click("\u2190 BACK", now);
  EXPECT_FALSE(demo->chosen_mode);
  EXPECT_EQ(demo->shots_taken, 0u);
  EXPECT_TRUE(demo->welcome_dismissed);
  demo->chosen_mode = BoothMode::Ai;
  click("TAKE PHOTO", now);
  click("TAKE PHOTO", now);
  ASSERT_TRUE(demo->processing_started);
  run(*demo->processing_started + std::chrono::seconds(1));
  EXPECT_TRUE(drawn("Skip \u00b7 Continue in background"));
  EXPECT_TRUE(sample_drawn());
}

TEST_F(DemoWindow, SamplePhotoIsOpaque) {
  auto img = app::sample_photo();
  ASSERT_EQ(img.pixels.size(), static_cast<std::size_t>(img.width) * img.height * 4);
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) ASSERT_EQ(img.pixels[i], 255);
}

}  // namespace
