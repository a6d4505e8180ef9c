// The bilinear resize: pixel centres aligned, edges clamped, each channel interpolated.
#include <gtest/gtest.h>

#include "image/resample.h"

namespace {

using image::RgbaImage;

std::vector<int> reds(const RgbaImage& img) {
  std::vector<int> out;
  for (std::uint32_t x = 0; x < img.width; ++x) out.push_back(img.at(x, 0)[0]);
  return out;
}

TEST(ResizeBilinear, InterpolatesBetweenPixelCentresAndClampsTheEdges) {
  RgbaImage two(2, 1, 0, 0, 0, 255);
  two.at(1, 0)[0] = 200;
  // Up to 4: centres at -0.25 (clamped), 0.25, 0.75, 1.25 (clamped) of the source.
  EXPECT_EQ(reds(image::resize_bilinear(two, 4, 1)), (std::vector<int>{0, 50, 150, 200}));
  // Down to 1: the middle of both.
  EXPECT_EQ(reds(image::resize_bilinear(two, 1, 1)), (std::vector<int>{100}));
  // Vertical too, alpha included.
  RgbaImage column(1, 2, 0, 0, 0, 0);
  *column.at(0, 1) = 255;
  column.at(0, 1)[3] = 255;
  RgbaImage tall = image::resize_bilinear(column, 1, 4);
  EXPECT_EQ(tall.at(0, 1)[0], 64);
  EXPECT_EQ(tall.at(0, 2)[3], 191);
  // The same size is a copy.
  RgbaImage pattern(3, 2, 1, 2, 3, 4);
  pattern.at(2, 1)[1] = 99;
  EXPECT_EQ(image::resize_bilinear(pattern, 3, 2), pattern);
}

}  // namespace
