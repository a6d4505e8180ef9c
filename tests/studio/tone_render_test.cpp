// The tone rendering chain against values worked out by hand, and its fast paths against the plain
// formulas they replace.
#include "studio/tone_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "photo_test_support.h"
#include "studio/brush_reference.h"
#include "studio/tone_reference.h"

namespace studio_store {
namespace {

// Absolute tolerance for float results computed straight from the formulas, where only rounding
// differs. Mask weights below get 1e-4, and byte results are compared in whole levels instead.
constexpr float kTol = 1e-5f;

// The 8-bit sRGB level whose linear value is nearest to `v` (so that it decodes to about `v`).
std::uint8_t level_of(float linear) {
  // Exhaustive search over the 256 levels. `err` starts above any distance an input from 0 to 1
  // can have, so level 0 is accepted first; the strict comparison keeps the lower level on a tie.
  std::uint8_t best = 0;
  float err = 10;
  for (int i = 0; i < 256; ++i) {
    const float t = float(i) / 255.0f;
    const float l = t <= 0.04045f ? t / 12.92f : std::pow((t + 0.055f) / 1.055f, 2.4f);
    if (std::fabs(l - linear) < err) {
      err = std::fabs(l - linear);
      best = std::uint8_t(i);
    }
  }
  return best;
}

// Expected values start from this decoded level and not from the number given to `level_of`: a
// byte holds only the nearest level to 0.2, and the doubled value must be twice what the renderer
// really reads.
float decode_level(std::uint8_t b) {
  const float t = float(b) / 255.0f;
  return t <= 0.04045f ? t / 12.92f : std::pow((t + 0.055f) / 1.055f, 2.4f);
}

// The encode formula written out, as the oracle of the table-driven encoder.
std::uint8_t encode_formula(float x) {
  // Clamping first sends negative input to 0 and anything past 1 to 255, which the random inputs
  // of the encoder test (-0.5 to 1.5) rely on.
  const float v = std::clamp(x, 0.0f, 1.0f);
  const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  const float r = std::round(e * 255.0f);
  return std::uint8_t(std::clamp(r, 0.0f, 255.0f));
}

image::RgbaImage one_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return image::RgbaImage(1, 1, r, g, b, a);
}

// A picture with every level in every channel and varied alpha.
image::RgbaImage ramp(std::uint32_t w, std::uint32_t h) {
  image::RgbaImage img(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      // The colour factors 7, 13 and 3 are odd, so 256 neighbouring pixels of a row pass through
      // each level of a colour channel once before the mask wraps them: x = 40, y = 0 gives red
      // 280 & 255 = 24.
      p[0] = std::uint8_t((x * 7 + y * 3) & 255);
      p[1] = std::uint8_t((x * 13 + y * 5) & 255);
      p[2] = std::uint8_t((x * 3 + y * 11) & 255);
      p[3] = std::uint8_t((x + y) & 255);
    }
  return img;
}

TEST(StudioToneRender, AdjustmentFormulasGiveTheWorkedValues) {
  struct Case {
    const char* what;
    ChannelGains gains;
    AdjustmentBlock block;
    Rgb in, want;
  };
  const ChannelGains unit{};
  AdjustmentBlock contrast{};
  // The expected values pivot on 0.18: 0.38 lies 0.20 above it and must end 0.30 above it, at
  // 0.48, while 0.18 itself stays put.
  contrast.contrast = 100;
  AdjustmentBlock highlights{};
  highlights.highlights = 100;
  AdjustmentBlock desat{};
  desat.saturation = -100;
  // Luminance of the input (0.6, 0.3, 0.1): 0.12756 + 0.21456 + 0.00722 = 0.34934. Full
  // desaturation must put this one number in all three channels.
  const float y = 0.2126f * 0.6f + 0.7152f * 0.3f + 0.0722f * 0.1f;
  // An empty block leaves only the gains at work, and the unit gains leave only the block, so a
  // failing row points at one of the two. The last row drives 0.5 and 0.2 far past the upper limit
  // of 4, while 0 has to stay 0 under any gain.
  const Case cases[] = {
      {"contrast 100 lifts 0.38", unit, contrast, {0.38f, 0.38f, 0.38f}, {0.48f, 0.48f, 0.48f}},
      {"contrast 100 keeps 0.18", unit, contrast, {0.18f, 0.18f, 0.18f}, {0.18f, 0.18f, 0.18f}},
      {"highlights 100 lifts 0.75", unit, highlights, {0.75f, 0.75f, 0.75f}, {0.875f, 0.875f, 0.875f}},
      {"highlights 100 keeps 0.5", unit, highlights, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {"highlights 100 keeps 0.2", unit, highlights, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}},
      {"saturation -100 gives the luminance", unit, desat, {0.6f, 0.3f, 0.1f}, {y, y, y}},
      {"exposure 1 doubles", channel_gains(1, 0, 0), {}, {0.1f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.6f}},
      {"results stay within 0 to 4", channel_gains(5, 0, 0), {}, {0.5f, 0.0f, 0.2f}, {4.0f, 0.0f, 4.0f}},
  };
  for (const auto& c : cases) {
    const Rgb out = apply_tone_adjustments(c.in, c.gains, c.block);
    EXPECT_NEAR(out.r, c.want.r, kTol) << c.what;
    EXPECT_NEAR(out.g, c.want.g, kTol) << c.what;
    EXPECT_NEAR(out.b, c.want.b, kTol) << c.what;
  }

  struct GainCase {
    float exposure, temperature, tint;
    ChannelGains want;
  };
  // Temperature and tint offsets add up before exposure scales them. With both at -100, red is 1 -
  // 0.18 - 0.08 = 0.74; multiplying 0.82 by 0.92 would give 0.7544 and fail. In the third row
  // exposure 1 doubles 1.18 to 2.36 and 0.82 to 1.64.
  const GainCase gains[] = {
      {0, 100, 0, {1.18f, 1.0f, 0.82f}},
      {0, 0, 100, {1.08f, 0.87f, 1.08f}},
      {1, 100, 0, {2.36f, 2.0f, 1.64f}},
      {0, -100, -100, {0.74f, 1.13f, 1.1f}},
  };
  for (const auto& g : gains) {
    const ChannelGains out = channel_gains(g.exposure, g.temperature, g.tint);
    EXPECT_NEAR(out.r, g.want.r, kTol) << g.temperature << " " << g.tint;
    EXPECT_NEAR(out.g, g.want.g, kTol) << g.temperature << " " << g.tint;
    EXPECT_NEAR(out.b, g.want.b, kTol) << g.temperature << " " << g.tint;
  }
}

TEST(StudioToneRender, BandWeightsAndMaskWeightsFollowTheirShapes) {
  // 15 degrees: Red 0.7, Orange 0.7, Yellow 0.1 (sum 1.5); 150 degrees: Green and Aqua 0.4 each.
  const auto w15 = band_weights(15.0f / 360.0f);
  // The weights fall in a straight line with the distance from a band's centre, 1 - d / 50 in
  // degrees: 15 away gives 0.7, 30 gives 0.4, 45 gives 0.1. They are expected raw, not divided by
  // their sum; the division shows up in the pure red case of the whole-chain test.
  const float want15[8] = {0.7f, 0.7f, 0.1f, 0, 0, 0, 0, 0};
  const auto w150 = band_weights(150.0f / 360.0f);
  const float want150[8] = {0, 0, 0, 0.4f, 0.4f, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(w15[std::size_t(i)], want15[i], kTol) << "band " << i;
    EXPECT_NEAR(w150[std::size_t(i)], want150[i], kTol) << "band " << i;
  }
  // Red wraps around the circle: 350 degrees is 10 from its centre.
  EXPECT_NEAR(band_weights(350.0f / 360.0f)[0], 0.8f, kTol);

  ExposureMask linear;
  linear.enabled = true;
  linear.size = 1;
  linear.feather = 0.5f;
  linear.exposure = 1;
  ExposureMask inverted = linear;
  inverted.invert = true;
  ExposureMask radial;
  radial.enabled = true;
  radial.size = 0.5f;
  radial.feather = 0.5f;
  radial.exposure = 1;
  ExposureMask hard = radial;
  hard.feather = 0;
  ExposureMask down = linear;
  // Turning the mask by 90 degrees makes its ramp run down the picture: weight 0 at v = 0.2 and 1
  // at v = 0.8.
  down.angle = 90;
  ExposureMask idle = linear;
  idle.exposure = 0;  // enabled but without any adjustment
  ExposureMask off = linear;
  off.enabled = false;
  // Linear masks come out before radial ones, each group in its given order, so the indices used
  // below are 0 linear, 1 inverted, 2 down, 3 radial, 4 hard.
  const auto masks = prepare_masks({linear, inverted, down, idle, off}, {radial, hard});
  ASSERT_EQ(masks.size(), 5u);  // the idle and the disabled mask are dropped
  EXPECT_EQ(masks[3].kind, MaskKind::Radial);
  struct Case {
    std::size_t mask;
    float u, v, want;
  };
  // The linear ramp is size × feather = 0.5 wide around the middle, from 0 at u = 0.25 to 1 at
  // 0.75. The radial mask is full up to 0.25 from the centre and gone at 0.5, so 0.375 away (u =
  // 0.875) gives 0.5. The hard one is still 1 at distance 0.48, and 0 exactly on its edge.
  const Case cases[] = {
      {0, 0.10f, 0.5f, 0}, {0, 0.25f, 0.5f, 0},     {0, 0.5f, 0.5f, 0.5f}, {0, 0.75f, 0.5f, 1},
      {0, 0.95f, 0.5f, 1}, {1, 0.25f, 0.5f, 1},     {1, 0.75f, 0.5f, 0},   {2, 0.5f, 0.2f, 0},
      {2, 0.5f, 0.8f, 1},  {3, 0.5f, 0.5f, 1},      {3, 0.75f, 0.5f, 1},   {3, 0.5f, 0.0f, 0},
      {3, 0.5f, 1.0f, 0},  {3, 0.875f, 0.5f, 0.5f}, {4, 0.5f, 0.02f, 1},   {4, 0.5f, 0.0f, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(mask_weight(masks[c.mask], c.u, c.v), c.want, 1e-4f) << c.mask << " at " << c.u << "," << c.v;
}

TEST(StudioToneRender, PixelsThroughTheWholeChain) {
  struct Case {
    const char* what;
    ToneRecipe recipe;
    image::RgbaImage in;
    // Plain ints, since a byte has no room for the -1 marker.
    std::array<int, 4> want;  // -1: not checked
    int tolerance;
  };
  std::vector<Case> cases;
  {
    ToneRecipe r;
    r.exposure = 1;
    const std::uint8_t mid = level_of(0.2f);
    cases.push_back({"exposure 1 doubles the linear value",
                     r,
                     one_pixel(mid, mid, mid, 7),
                     {encode_formula(decode_level(mid) * 2), encode_formula(decode_level(mid) * 2),
                      encode_formula(decode_level(mid) * 2), 7},
                     1});
    const std::uint8_t high = level_of(0.6f);
    // The doubled red is about 1.2, beyond what a byte can show. Alpha 0 must survive as it is,
    // and the colour of such a fully transparent pixel is still processed.
    cases.push_back({"a doubled value past 1 encodes to 255", r, one_pixel(high, 10, 0, 0), {255, -1, 0, 0}, 0});
  }
  {
    ToneRecipe r;
    // All three curve values are equal, so inputs of about 0.3, 0.5 and 0.7 must land on the same
    // output, 0.5, with no tolerance.
    r.tone_curve = {50, 50, 50};
    const std::uint8_t a = level_of(0.3f), b = level_of(0.7f);
    cases.push_back({"curve 50,50,50 flattens the middle",
                     r,
                     one_pixel(a, b, level_of(0.5f)),
                     {encode_formula(0.5f), encode_formula(0.5f), encode_formula(0.5f), 255},
                     0});
  }
  {
    ToneRecipe r;
    // Hue 140 lies a third of the way from green (120) to cyan (180), so with green at its maximum
    // the blue channel becomes 20 / 60 = 1/3 in linear light.
    r.color_mixer[3][0] = 100;  // Green hue +100
    cases.push_back({"Green hue 100 turns 120 degrees to 140",
                     r,
                     one_pixel(0, 255, 0),
                     {0, 255, encode_formula(1.0f / 3.0f), 255},
                     1});
    cases.push_back({"the mixer leaves grey alone", r, one_pixel(90, 90, 90), {90, 90, 90, 255}, 0});
    ToneRecipe all = r;
    // Grey has no hue to pick a band by, so even all bands at 100 in each of their three values
    // must not move it by a single level.
    for (auto& band : all.color_mixer) band = {100, 100, 100};
    cases.push_back({"whatever its values", all, one_pixel(200, 200, 200), {200, 200, 200, 255}, 0});
  }
  {
    ToneRecipe r;
    // The largest channel keeps its value when saturation drops, so red stays 1 and the other two
    // rise to 1 - 0.375 = 0.625.
    r.color_mixer[0][1] = -100;  // Red saturation -100 takes the colour out of pure red
    // Red 1, Orange 0.4 and Magenta 0.2 share pure red: the weights add up to 1.6, so only 1 / 1.6 of the
    // -100 reaches it (saturation 1 → 0.375).
    cases.push_back({"Red saturation -100, normalised",
                     r,
                     one_pixel(255, 0, 0),
                     {255, encode_formula(0.625f), encode_formula(0.625f), 255},
                     1});
  }
  {
    ToneRecipe r;
    r.saturation = -100;
    // Green and blue are 0, so only the red weight remains. Unlike the mixer case above, which
    // keeps red at 255, the global slider darkens the pixel to its luminance.
    const float y = 0.2126f * 1.0f;
    cases.push_back({"saturation -100 gives the grey of the luminance",
                     r,
                     one_pixel(255, 0, 0),
                     {encode_formula(y), encode_formula(y), encode_formula(y), 255},
                     1});
  }
  for (const auto& c : cases) {
    const image::RgbaImage out = render_tone_recipe(c.recipe, c.in);
    ASSERT_EQ(out.width, c.in.width) << c.what;
    for (int ch = 0; ch < 4; ++ch)
      if (c.want[std::size_t(ch)] >= 0) {
        EXPECT_NEAR(int(out.pixels[std::size_t(ch)]), c.want[std::size_t(ch)], c.tolerance)
            << c.what << " channel " << ch;
      }
  }
}

TEST(StudioToneRender, DefaultRecipeAndEmptyPicturesComeBackUntouched) {
  const image::RgbaImage img = ramp(64, 33);
  EXPECT_EQ(render_tone_recipe(ToneRecipe{}, img), img);
  image::RgbaImage empty;
  ToneRecipe r;
  // A recipe that differs from the default one, so the empty picture itself is what gets tested
  // here.
  r.exposure = 2;
  EXPECT_EQ(render_tone_recipe(r, empty), empty);
  // A change without a visible effect still runs the chain: alpha stays, colours come back the same.
  ToneRecipe radius_only;
  // The recipe no longer equals the default, yet a brush without points paints nothing. The
  // picture must therefore survive decoding and encoding with each level returning to itself.
  radius_only.brush.radius = 0.05f;
  const image::RgbaImage same = render_tone_recipe(radius_only, img);
  EXPECT_EQ(same, img);
}

TEST(StudioToneRender, BrushCoverageMatchesThePlainLoop) {
  BrushMask b;
  b.points = {{0.5f, 0.5f}};
  b.radius = 0.04f;
  b.exposure = 1;
  // The radius is a fraction of a picture side: 0.04 × 800 = 32 pixels.
  const auto map = brush_coverage(b, 1000, 800);
  ASSERT_EQ(map.size(), 1000u * 800u);
  EXPECT_EQ(map[400 * 1000 + 500], 255);  // 500 = round(0.5 × 999), R = 32
  // At exactly R pixels from the centre the coverage has already reached 0.
  EXPECT_EQ(map[400 * 1000 + 532], 0);
  EXPECT_EQ(map[432 * 1000 + 500], 0);
  // With t = 1 - 20 / 32 = 0.375, 3t² - 2t³ is 0.3164, and times 255 that is 80.68. The expected
  // 80 shows that the fraction is cut off, not rounded.
  EXPECT_EQ(map[400 * 1000 + 520], 80);  // 20 pixels out: smooth(0.375) × 255
  EXPECT_EQ(map, literal_coverage(b, 1000, 800));
  BrushMask twice = b;
  twice.points.push_back({0.5f, 0.5f});
  // Coverage does not build up: painting the same spot twice must give the same map, where a sum
  // would raise the 80 above.
  EXPECT_EQ(brush_coverage(twice, 1000, 800), map);

  BrushMask still = b;
  // Exposure was this brush's only adjustment, so at 0 the mask has no effect and an empty map
  // stands for "nothing to apply".
  still.exposure = 0;
  EXPECT_TRUE(brush_coverage(still, 1000, 800).empty());
  BrushMask nowhere = b;
  nowhere.points.clear();
  EXPECT_TRUE(brush_coverage(nowhere, 1000, 800).empty());
  BrushMask huge = b;
  huge.radius = 1e30f;  // never offered by the editor: paints nothing instead of failing
  EXPECT_TRUE(brush_coverage(huge, 1000, 800).empty());

  // Many overlapping points, edges and corners, odd sizes, any thread count.
  std::mt19937 rng(7);
  // The fixed seed repeats the same points in each run, so a mismatch can be reproduced.
  std::uniform_real_distribution<float> pos(0, 1);
  // The picture one pixel wide makes width - 1 zero, so all points fall in its only column.
  for (const auto& [w, h, radius] : {std::tuple{257u, 131u, 0.15f}, std::tuple{90u, 300u, 0.01f},
                                     std::tuple{1u, 40u, 0.15f}, std::tuple{640u, 480u, 0.07f}}) {
    BrushMask many;
    many.radius = radius;
    // Some adjustment has to be set, or the coverage would come back empty and the comparison
    // would test nothing.
    many.shadows = 40;
    for (int i = 0; i < 200; ++i) many.points.push_back({pos(rng), pos(rng)});
    // The two opposite corners are added by hand, as random positions are unlikely to hit them;
    // most of such a disc lies outside the picture and must be cut off.
    many.points.push_back({0, 0});
    many.points.push_back({1, 1});
    const auto want = literal_coverage(many, w, h);
    EXPECT_EQ(brush_coverage(many, w, h, 1), want) << w << "x" << h;
    EXPECT_EQ(brush_coverage(many, w, h, 5), want) << w << "x" << h;
  }
}

TEST(StudioToneRender, DetailFilter) {
  // 3 × 1 picture: the middle pixel's window holds all three.
  image::RgbaImage row(3, 1);
  // The window is clipped at the picture's ends, so the means are taken over the pixels that
  // exist: (10 + 100) / 2 = 55 on the left, 150 / 3 = 50 in the middle and (100 + 40) / 2 = 70 on
  // the right.
  const std::uint8_t vals[3] = {10, 100, 40};
  for (int x = 0; x < 3; ++x) {
    std::uint8_t* p = row.at(std::uint32_t(x), 0);
    p[0] = p[1] = p[2] = vals[x];
    p[3] = 200;
  }
  ToneRecipe sharp;
  sharp.sharpening = 100;
  const auto s = render_tone_recipe(sharp, row);
  EXPECT_EQ(s.at(1, 0)[0], 150);  // 2 × 100 - mean 50
  EXPECT_EQ(s.at(0, 0)[0], 0);    // 2 × 10 - 55, limited
  EXPECT_EQ(s.at(2, 0)[0], 10);   // 2 × 40 - 70
  EXPECT_EQ(s.at(1, 0)[3], 200);

  // Noise reduction stops growing at the halfway blend towards the mean, so 75 and 100 must give
  // identical pictures.
  ToneRecipe nr75, nr100;
  nr75.noise_reduction = 75;
  nr100.noise_reduction = 100;
  const auto a = render_tone_recipe(nr75, row);
  EXPECT_EQ(a, render_tone_recipe(nr100, row));
  EXPECT_EQ(a.at(1, 0)[0], 75);  // halfway from 100 to the mean 50

  ToneRecipe both;
  both.sharpening = 100;
  both.noise_reduction = 100;
  // A lone pixel is its own mean, so neither sharpening nor smoothing has a difference to work on.
  const image::RgbaImage single = one_pixel(123, 45, 67, 89);
  EXPECT_EQ(render_tone_recipe(both, single), single);
}

TEST(StudioToneRender, TheTableEncoderEqualsTheFormula) {
  for (int b = 0; b < 256; ++b) {
    // Around every level's first input, exactly.
    const float l = decode_level(std::uint8_t(b));
    // The neighbouring floats on both sides catch a table boundary that is off by the smallest
    // possible step.
    for (float v : {l, std::nextafter(l, 0.0f), std::nextafter(l, 1.0f)})
      ASSERT_EQ(encode_srgb(v), encode_formula(v)) << v;
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> any(-0.5f, 1.5f);
  // Extra samples for the darkest range, where the formula changes from its straight part to the
  // power curve at 0.0031308. Odd rounds draw from the wide range, even ones from here.
  std::uniform_real_distribution<float> low(0.0f, 0.01f);
  for (int i = 0; i < 2'000'000; ++i) {
    const float v = (i & 1) ? any(rng) : low(rng);
    // ASSERT ends the test at the first mismatch; EXPECT could report up to two million of them.
    ASSERT_EQ(encode_srgb(v), encode_formula(v)) << v;
  }
}

// The renderer works on blocks of pixels in vector lanes; its bytes must be those of the plain
// per-pixel chain, stage by stage, on a photo-like picture whose rows end in a partial block and on
// a grid of every colour level.
TEST(StudioToneRender, BlocksGiveThePlainChainsBytes) {
  ExposureMask lin;
  lin.enabled = true;
  lin.y = 0.3f;
  lin.angle = -75;
  lin.size = 0.6f;
  lin.exposure = -0.7f;
  lin.highlights = -40;
  ExposureMask rad;
  rad.enabled = true;
  rad.x = 0.55f;
  rad.y = 0.45f;
  rad.size = 0.35f;
  rad.feather = 0.7f;
  rad.exposure = 0.5f;
  rad.saturation = -10;
  // Copied from `rad`, so it also keeps that mask's exposure and saturation; a feather of 0 gives
  // it a hard edge.
  ExposureMask inverted = rad;
  inverted.invert = true;
  inverted.feather = 0;
  inverted.temperature = -40;
  struct Case {
    const char* what;
    ToneRecipe recipe;
  };
  std::vector<Case> cases;
  ToneRecipe sliders;
  sliders.exposure = 0.4f;
  sliders.contrast = 25;
  sliders.saturation = 15;
  sliders.highlights = -30;
  sliders.shadows = 35;
  sliders.whites = 10;
  sliders.blacks = -10;
  sliders.temperature = 12;
  sliders.tint = -5;
  sliders.tone_curve = {22, 52, 80};
  cases.push_back({"sliders and curve", sliders});
  // Each recipe builds on an earlier one, so the first failing case narrows down the stage at
  // fault: sliders, then the mixer, then masks, then all of them with the brush.
  ToneRecipe mixer = sliders;
  mixer.color_mixer[0] = {10, 20, -5};
  mixer.color_mixer[3] = {-15, 30, 10};
  mixer.color_mixer[5] = {20, -25, 5};
  mixer.color_mixer[7] = {-100, 100, -100};
  cases.push_back({"colour mixer", mixer});
  ToneRecipe masks = sliders;
  masks.linear_masks = {lin};
  masks.radial_masks = {rad, inverted};
  cases.push_back({"linear, radial and inverted masks", masks});
  ToneRecipe all = mixer;
  all.linear_masks = {lin};
  all.radial_masks = {rad};
  all.brush.points = {{0.2f, 0.3f}, {0.8f, 0.7f}, {0.5f, 0.5f}};
  all.brush.radius = 0.1f;
  all.brush.highlights = -50;
  all.brush.exposure = 0.3f;
  cases.push_back({"everything", all});

  // A width of 301 is odd, so no even block size divides it and each row leaves a remainder.
  const image::RgbaImage photo = photo_test::photo_like(301, 203, 4);
  image::RgbaImage levels(256, 64);  // every level of each channel beside varied others
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) {
      std::uint8_t* p = levels.at(x, y);
      // Red climbs while blue falls along the row, and green rises by 4 per row from 0 to 252, so
      // each red level meets 64 different greens.
      p[0] = std::uint8_t(x), p[1] = std::uint8_t(y * 4), p[2] = std::uint8_t(255 - x), p[3] = std::uint8_t(x ^ y);
    }
  // The pictures are compared inside EXPECT_TRUE, so a failure prints the case's name and not the
  // contents of two whole pictures.
  for (const auto& c : cases)
    for (const image::RgbaImage* img : std::array<const image::RgbaImage*, 2>{&photo, &levels})
      EXPECT_TRUE(render_tone_recipe(c.recipe, *img) == literal::render(c.recipe, *img)) << c.what;
}

TEST(StudioToneRender, ThreadsGiveTheSameBytes) {
  ToneRecipe r;
  r.exposure = 0.4f;
  r.contrast = 30;
  r.shadows = 20;
  r.temperature = -15;
  r.tone_curve = {20, 55, 80};
  r.color_mixer[1] = {30, -20, 10};
  r.color_mixer[5] = {-40, 50, -30};
  // The detail filter reads neighbouring pixels, so rows at the border between two threads' shares
  // depend on pixels of the other share.
  r.sharpening = 40;
  r.noise_reduction = 20;
  ExposureMask lin;
  lin.enabled = true;
  lin.angle = 30;
  lin.exposure = -1;
  ExposureMask rad;
  rad.enabled = true;
  rad.invert = true;
  rad.saturation = 50;
  r.linear_masks = {lin};
  r.radial_masks = {rad};
  r.brush.points = {{0.2f, 0.3f}, {0.8f, 0.7f}};
  r.brush.radius = 0.1f;
  r.brush.highlights = -50;
  const image::RgbaImage img = ramp(301, 203);
  const auto one = render_tone_recipe(r, img);
  RenderOptions many;
  many.threads = 6;
  EXPECT_EQ(render_tone_recipe(r, img, many), one);
  // Without this, a renderer that returned its input unchanged would pass the comparison above.
  EXPECT_NE(one, img);
  // Pixels are four bytes with alpha last, so starting at 3 in steps of 4 visits just the alpha
  // values, which no stage may change.
  for (std::size_t i = 3; i < one.pixels.size(); i += 4) ASSERT_EQ(one.pixels[i], img.pixels[i]);
}

}  // namespace
}  // namespace studio_store
