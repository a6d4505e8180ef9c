// The operator previews' frame: its scale from the page's room, and its sticky place while the
// page scrolls.
#include "views/guest_preview.h"

#include <gtest/gtest.h>

namespace {

namespace gp = views::guest_preview;

TEST(GuestPreviewFrame, ScaleComesFromTheWidthOrTheCappedHeight) {
  struct Case {
    float visible_height, width;
    float scale, frame_width, frame_height;
  };
  const Case cases[] = {
      {900, 600, 0.3125f, 600, 337.5f},           // width-bound
      {900, 1200, 480.0f / 1080, 853.333f, 480},  // capped at 480 high
      {300, 1200, 284.0f / 1080, 504.889f, 284},  // visible height - 16
  };
  for (const auto& c : cases) {
    auto frame = gp::preview_frame(0, c.visible_height, c.width, 100);
    ASSERT_TRUE(frame) << c.width << " × " << c.visible_height;
    EXPECT_NEAR(frame->scale, c.scale, 1e-5);
    EXPECT_NEAR(frame->width, c.frame_width, 1e-2);
    EXPECT_NEAR(frame->height, c.frame_height, 1e-2);
  }
  EXPECT_FALSE(gp::preview_frame(0, 16, 600, 0));  // no height left
  EXPECT_FALSE(gp::preview_frame(0, 900, 0, 0));   // no width
}

TEST(GuestPreviewFrame, StaysEightBelowTheTopOnceThePageScrollsPastIt) {
  struct Case {
    float visible_top, allocated_top, drawn_top;
  };
  const Case cases[] = {
      {0, 100, 100},    // in place
      {95, 100, 103},   // its place nears the top: held 8 below it
      {500, 100, 508},  // scrolled far past: follows
  };
  for (const auto& c : cases) {
    auto frame = gp::preview_frame(c.visible_top, 900, 600, c.allocated_top);
    ASSERT_TRUE(frame);
    EXPECT_FLOAT_EQ(frame->top, c.drawn_top) << c.visible_top;
    EXPECT_TRUE(gp::frame_visible(*frame, c.visible_top, 900));
  }
  auto below = gp::preview_frame(0, 900, 600, 950);
  ASSERT_TRUE(below);
  EXPECT_FALSE(gp::frame_visible(*below, 0, 900));
}

}  // namespace
