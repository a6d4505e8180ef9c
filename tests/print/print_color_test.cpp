/*
 * Pins down the arithmetic applied to a picture before it is printed, pixel by pixel. Colour goes
 * through one 256-entry table per channel, built from offset, contrast and gamma, and applied to
 * RGB or bottom-level DIB bytes. Calibration instead moves or stretches the picture inside an
 * unchanged canvas and fills what is uncovered with white. `prepare_adjusted_png` joins the two on
 * an encoded picture. Out-of-range settings are clamped rather than refused, while an oversized
 * picture is refused.
 */
#include <gtest/gtest.h>

#include "image/image.h"
#include "print/print.h"
#include "print/print_calibration.h"
#include "print/printer_color.h"

using print::ColorAdjustments;
using print::PrintCalibration;

namespace {

// The fields run red, green, blue, contrast, gamma, and 100 is neutral for the last two. Contrast
// scales around 128: at 200, input 64 gives (64 - 128) × 2 + 128 = 0, and 192 gives 256, clipped
// to 255. Gamma 200 takes a square root: 255 × (64/255)^0.5 is about 127.7, so 128.
TEST(PrinterColor, ChannelTablesOnKnownValues) {
  struct Case {
    ColorAdjustments c;
    int in;
    int out;
  };
  const Case cases[] = {
      {{0, 0, 0, 200, 100}, 64, 0},      {{0, 0, 0, 200, 100}, 128, 128}, {{0, 0, 0, 200, 100}, 192, 255},
      {{0, 0, 0, 100, 200}, 64, 128},    {{0, 0, 0, 100, 0}, 254, 0},     {{0, 0, 0, 100, 0}, 255, 255},
      {{0, 0, 0, 100, 0}, 0, 0},         {{50, 0, 0, 100, 100}, 10, 60},  {{-50, 0, 0, 100, 100}, 10, 0},
      {{300, 0, 0, 100, 100}, 200, 255},  // offset used as 128
      {{0, 0, 0, 250, 100}, 64, 0},       // contrast used as 200
  };
  for (const auto& c : cases) {
    const auto t = printer_color::build_channel_table(c.c.red, c.c.contrast, c.c.gamma);
    EXPECT_EQ(t[c.in], c.out) << c.c.red << "/" << c.c.contrast << "/" << c.c.gamma << " in " << c.in;
  }
  const auto identity = printer_color::build_channel_table(0, 100, 100);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(identity[v], v);
  // Contrast 0: every input lands on round(255 × (128/255)^p), whatever the offset.
  const auto flat = printer_color::build_channel_table(90, 0, 50);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(flat[v], 64) << v;  // (128/255)^2 × 255 = 64.25
}

// The three offsets differ, so swapped channels would change the result. In the first pixel 10 +
// 100 = 110, 200 - 100 = 100 and 20 + 50 = 70.
TEST(PrinterColor, RgbAndDibApplicationUseTheRightChannelsAndSkipPadding) {
  const ColorAdjustments c{100, -100, 50, 100, 100};
  std::vector<uint8_t> rgb = {10, 200, 20, 0, 255, 128};
  printer_color::apply_to_rgb_image(c, rgb, 2, 1);
  EXPECT_EQ(rgb, (std::vector<uint8_t>{110, 100, 70, 100, 155, 178}));

  print::DibImage dib;
  dib.width = 5;
  dib.height = 2;
  // Five pixels take 15 bytes, rounded up to a multiple of 4, so byte 15 of each row is padding.
  ASSERT_EQ(dib.stride(), 16u);
  dib.pixels.assign(32, 7);
  dib.pixels[15] = 99;
  dib.pixels[31] = 98;
  printer_color::apply_to_dib_rows(c, dib);
  // DIB pixels are stored blue, green, red, the reverse of the RGB buffer above.
  EXPECT_EQ(dib.pixels[0], 57);   // blue +50
  EXPECT_EQ(dib.pixels[1], 0);    // green -100
  EXPECT_EQ(dib.pixels[2], 107);  // red +100
  EXPECT_EQ(dib.pixels[14], 107);
  EXPECT_EQ(dib.pixels[15], 99);  // padding untouched
  EXPECT_EQ(dib.pixels[31], 98);

  std::vector<uint8_t> same = {1, 2, 3};
  printer_color::apply_to_rgb_image(ColorAdjustments{}, same, 1, 1);
  EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3}));
}

// A picture whose every pixel tells its own coordinates: red = x, green = y.
image::RgbaImage coordinates(uint32_t w, uint32_t h) {
  image::RgbaImage img(w, h, 0, 0, 0, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // A byte holds coordinates up to 255 only; larger pictures would repeat values.
      img.at(x, y)[0] = uint8_t(x);
      img.at(x, y)[1] = uint8_t(y);
    }
  return img;
}

TEST(PrintCalibration, ClampsAndNeutral) {
  EXPECT_EQ(print_calibration::clamp_calibration({-5, 150, -150}), (PrintCalibration{0, 100, -100}));
  EXPECT_TRUE(print_calibration::is_neutral({-5, 0, 0}));
  EXPECT_EQ(print::clamp_color_adjustments({300, -300, 5, 250, 0}), (ColorAdjustments{128, -128, 5, 200, 0}));
  EXPECT_TRUE(print::is_neutral(ColorAdjustments{}));
  EXPECT_FALSE(print::is_neutral(ColorAdjustments{0, 0, 0, 100, 101}));
  const auto img = coordinates(20, 10);
  EXPECT_EQ(print_calibration::apply_calibration({}, img), img);
}

TEST(PrintCalibration, FineShiftMovesThePictureAndLeavesWhite) {
  const auto img = coordinates(20, 10);
  // Positive x moves right and negative y moves up, so output (x, y) shows source (x - 5, y + 2).
  // Column 19 therefore shows 14, and row 8 would need source row 10, which does not exist, so it
  // turns white and opaque.
  const auto out = print_calibration::apply_calibration({0, 5, -2}, img);
  ASSERT_EQ(out.width, 20u);
  ASSERT_EQ(out.height, 10u);
  for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(out.at(x, 3)[0], 255) << x;  // white stripe on the left
  EXPECT_EQ(out.at(5, 3)[0], 0);                                          // source column 0
  EXPECT_EQ(out.at(19, 3)[0], 14);
  EXPECT_EQ(out.at(7, 0)[1], 2);    // moved up by 2
  EXPECT_EQ(out.at(7, 8)[0], 255);  // bottom rows white
  EXPECT_EQ(out.at(7, 8)[1], 255);
  EXPECT_EQ(out.at(7, 8)[3], 255);
}

TEST(PrintCalibration, BleedStretchesAndKeepsTheCentre) {
  // A white picture with a 1-pixel black frame: after a bleed of 2 the frame falls past the edges.
  image::RgbaImage img(40, 60, 255, 255, 255, 255);
  for (uint32_t x = 0; x < 40; ++x) {
    // Three bytes are written per pixel, which leaves alpha at 255.
    std::fill_n(img.at(x, 0), 3, 0);
    std::fill_n(img.at(x, 59), 3, 0);
  }
  const auto out = print_calibration::apply_calibration({2, 0, 0}, img);
  ASSERT_EQ(out.width, 40u);
  ASSERT_EQ(out.height, 60u);
  // The bound is 200 and not 255 because resampling may mix a little of the dark row into the
  // edge.
  EXPECT_GT(out.at(20, 0)[0], 200);  // the dark frame row is outside now
  EXPECT_GT(out.at(20, 59)[0], 200);
  // Too large to enlarge: the bleed drops to 0 and only the shift applies.
  image::RgbaImage big(8000, 8000, 10, 20, 30, 255);
  big.at(0, 0)[0] = 77;
  // The marked corner moves by exactly one column, which shows that no scaling took place.
  const auto shifted = print_calibration::apply_calibration({100, 1, 0}, big);
  EXPECT_EQ(shifted.at(1, 0)[0], 77);
  EXPECT_EQ(shifted.at(0, 0)[0], 255);
}

TEST(PrintAdjustedImage, RefusesHugeImagesAndAppliesCalibrationThenColour) {
  // The size limit is checked on the width and height passed in, before decoding: the empty data
  // would otherwise give a different error.
  EXPECT_EQ(print::prepare_adjusted_png({}, image::Format::Png, 6000, 6000, {}, {}).error().text,
            "Print image is too large to calibrate");
  image::RgbaImage img(4, 2, 100, 100, 100, 128);
  auto png = image::encode_png(img);
  ASSERT_TRUE(png);
  // Red becomes 100 + 10 = 110 while green stays 100. Blending the half-transparent pixel over
  // white would have given a green of about 177.
  auto out = print::prepare_adjusted_png(*png, image::Format::Png, 4, 2, {10, 0, 0, 100, 100}, {0, 1, 0});
  ASSERT_TRUE(out) << out.error().text;
  auto back = image::decode(*out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(0, 0)[0], 255 - 0);  // column 0 white after the shift, then +10 clipped at 255
  EXPECT_EQ(back->at(1, 0)[0], 110);
  EXPECT_EQ(back->at(1, 0)[1], 100);
  EXPECT_EQ(back->at(1, 0)[3], 255);  // alpha dropped, not blended
}

}  // namespace
