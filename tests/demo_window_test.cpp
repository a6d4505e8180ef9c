/*
 * Drives the demo window through a headless GUI, checking the state it leaves behind rather than
 * what it draws. The fixture builds the app once per test, and run() draws one frame at a time the
 * test chooses, so three seconds of processing pass without waiting. Tests set the public state
 * directly and let the next frame act on it.
 */
#include "app/demo_window.h"

#include <gtest/gtest.h>

#include "headless.h"
#include "test_support.h"

namespace {

using guest::BoothMode;

class DemoWindow : public ::testing::Test {
 protected:
  test_support::TempDataDir data;
  headless::Gui gui{ImVec2(1200, 850)};
  // Must come after gui, because make_demo() uses its font atlas while the members are being
  // initialized.
  std::unique_ptr<app::DemoApp> demo = make_demo();
  std::unique_ptr<app::DemoApp> make_demo() {
    auto d = app::create_demo_app();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    gui.io().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the window's renderer does this on its first frame
    return d;
  }
  // The returned frame carries what the update asked for, such as the delay until the next
  // repaint.
  app::Frame run(app::Instant now) {
    app::Frame f;
    f.now = now;
    gui.frame([&] { app::demo_update(*demo, f); });
    return f;
  }
};

TEST_F(DemoWindow, ProcessedModesShowProcessingForThreeSeconds) {
  for (auto [mode, processed] : {std::pair{BoothMode::Photo, false}, {BoothMode::Ai, true}, {BoothMode::Animated, false},
                                 {BoothMode::FaceSwap, true}, {BoothMode::ReviewAi, true}, {BoothMode::Horoscope, true},
                                 {BoothMode::Tethered, false}}) {
    EXPECT_EQ(app::demo_mode_is_processed(mode), processed);
  }
  auto start = app::Clock::now();
  demo->welcome_dismissed = true;
  demo->chosen_mode = BoothMode::Ai;
  demo->shots_taken = 2;
  demo->processing_started = start;
  // One second into three: still processing, with another frame requested so the progress keeps
  // moving.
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
  // The point is (1144, 33), counted from the right edge of the 1200-pixel window.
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
  // Choosing this page is the launch: the next frame sees it, leaves the operator workspace and
  // takes over the edited text. The mode and shot set below stand for an unfinished guest run that
  // the launch must clear.
  demo->operator_app->shell.page_id = "booth";
  demo->chosen_mode = BoothMode::Photo;
  demo->shots_taken = 1;
  run(now);
  EXPECT_FALSE(demo->operator_mode);
  EXPECT_EQ(demo->live_view_settings.fullScreenTakePhotoButtonText, "SMILE");
  EXPECT_FALSE(demo->chosen_mode);
  EXPECT_EQ(demo->shots_taken, 0u);
  // Only the address is kept, to tell the same workspace from a rebuilt one.
  app::App* kept = demo->operator_app.get();
  run(now);  // guest flow again; the workspace is kept for the next visit
  EXPECT_EQ(demo->operator_app.get(), kept);
}

TEST_F(DemoWindow, SamplePhotoIsOpaque) {
  auto img = app::sample_photo();
  ASSERT_EQ(img.pixels.size(), static_cast<std::size_t>(img.width) * img.height * 4);
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) ASSERT_EQ(img.pixels[i], 255);
}

}  // namespace
