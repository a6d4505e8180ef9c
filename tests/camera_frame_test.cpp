// The size rules and the box filter of live frames.
#include <gtest/gtest.h>

#include "camera_frame.h"

using camera::Size;

TEST(CameraFrame, SizeRules) {
  struct Case {
    std::uint32_t w, h;
    Size reduced, fitted;
  } cases[] = {
      {640, 480, {640, 480}, {640, 480}},      {320, 240, {320, 240}, {640, 480}},
      {1280, 720, {640, 360}, {640, 360}},     {1920, 1080, {640, 360}, {640, 360}},
      {641, 480, {640, 479}, {640, 479}},      {480, 640, {360, 480}, {360, 480}},
      {1024, 680, {640, 425}, {640, 425}},     {1920, 1280, {640, 427}, {640, 427}},
      {4096, 1, {640, 1}, {640, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera::reduce_size(c.w, c.h, 640, 480), c.reduced) << c.w << "x" << c.h;
    EXPECT_EQ(camera::fit_size(c.w, c.h, 640, 480), c.fitted) << c.w << "x" << c.h;
  }
}

TEST(CameraFrame, BoxFilterAveragesTheCoveredPixels) {
  // 6 × 3 RGBA: two 3 × 3 blocks, each output pixel the rounded mean of its block.
  std::vector<std::uint8_t> src(6 * 3 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      std::uint8_t* p = &src[(y * 6 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x < 3 ? 10 * (y * 3 + x) : 255);
      p[1] = static_cast<std::uint8_t>(x < 3 ? 1 : 2);
      p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = 255;
    }
  }
  auto out = camera::box_resize_rgba(src.data(), 6, 3, 24, 2, 1);
  ASSERT_EQ(out.pixels.size(), 8u);
  EXPECT_EQ(out.pixels[0], 40);   // mean of 0, 10, …, 80
  EXPECT_EQ(out.pixels[1], 1);
  EXPECT_EQ(out.pixels[2], 2);    // mean of x + y over the block: 18 / 9
  EXPECT_EQ(out.pixels[4], 255);
  EXPECT_EQ(out.pixels[5], 2);
  EXPECT_EQ(out.pixels[6], 5);    // 45 / 9
  EXPECT_EQ(out.pixels[7], 255);
  // 2 × 1 to 3 × 1 (enlarging): the middle pixel covers half of each source pixel.
  std::vector<std::uint8_t> two = {0, 0, 0, 255, 200, 100, 50, 255};
  auto wide = camera::box_resize_rgba(two.data(), 2, 1, 8, 3, 1);
  EXPECT_EQ(wide.pixels[0], 0);
  EXPECT_EQ(wide.pixels[4], 100);
  EXPECT_EQ(wide.pixels[8], 200);
}

TEST(CameraFrame, YuyvConvertsInRgbaOrderWithOpaqueAlpha) {
  // 4 × 2 YUYV: white on the left pair, pure red (BT.601 video range) on the right pair.
  std::vector<std::uint8_t> yuyv = {235, 128, 235, 128, 81, 90, 81, 240, 235, 128, 235, 128, 81, 90, 81, 240};
  platform::CaptureFrame f{4, 2, platform::PixelFormat::Yuyv, yuyv, 0};
  auto rgba = camera::capture_frame_to_rgba(f).value();
  ASSERT_EQ(rgba.pixels.size(), 4u * 2u * 4u);
  EXPECT_EQ(rgba.pixels[0], 255);
  EXPECT_EQ(rgba.pixels[1], 255);
  EXPECT_EQ(rgba.pixels[2], 255);
  const std::uint8_t* red = &rgba.pixels[2 * 4];
  EXPECT_GE(red[0], 250);
  EXPECT_LE(red[1], 5);
  EXPECT_LE(red[2], 5);
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) EXPECT_EQ(rgba.pixels[i], 255);
  platform::CaptureFrame short_frame{4, 2, platform::PixelFormat::Yuyv, std::vector<std::uint8_t>(15), 0};
  EXPECT_EQ(camera::capture_frame_to_preview(short_frame).error().text, "Invalid camera preview buffer");
}
