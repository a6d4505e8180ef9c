/*
 * Checks that the embedded font is found with plausible size and unknown names are not.
 */
#include <gtest/gtest.h>

#include "base/assets.h"

TEST(Assets, EmbeddedFontsArePresent) {
  auto sarabun = assets::find("fonts/Sarabun_700Bold.ttf");
  ASSERT_TRUE(sarabun.has_value());
  EXPECT_GT(sarabun->size(), 10000u);
  EXPECT_FALSE(assets::find("fonts/none.ttf").has_value());
}
