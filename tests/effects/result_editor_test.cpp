/*
 * Checks the colour filters and the result editor by running them on small pictures built in
 * memory and comparing exact bytes wherever rounding allows. Filter tests turn an id into a list
 * of operations with filter_ops, apply that list in place, and compare with a separate
 * double-precision calculation or with a slower route to the same pixels. Editor tests feed PNG
 * bytes through refusals, strokes, Stickers and framing, with points, positions and sizes given as
 * percentages of the picture. The reference calculation reports near-half values through one
 * global flag, which has to be cleared before each pixel.
 */
#include "effects/result_editor.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "image/codec.h"

namespace {

using image::RgbaImage;
using live_view::CustomFilter;
using live_view::EffectsSettings;
using result_editor::FilterOp;
using result_editor::ResultStickerPlacement;
using result_editor::ResultStroke;
using Bytes = std::vector<std::uint8_t>;
using Kind = FilterOp::Kind;

// Placed as the Sticker id throughout. The default settings enable it, and one test removes it
// from enabledStickers to get a refusal.
const std::string kHeartEmoji = "\u2764\uFE0F";

Bytes png_of(const RgbaImage& img) { return image::encode_png(img).value(); }
RgbaImage decode(const Bytes& png) { return image::decode(png).value(); }

// ---- a plain double-precision reference of the colour operations, rounded after every step
struct Rgb {
  // Channels are int rather than bytes, so the reference can be subtracted from the engine's
  // output and go negative without wrapping.
  int r, g, b;
};
// Set when a value lands so close to a half that 32-bit floats may round it either way (an amount
// like 0.94f is not 0.94, and 25 × 0.94 is exactly 23.5).
bool g_tie = false;
// Clamps, scales to 0..255 and rounds one channel. It sets g_tie but never clears it, so after a
// whole colour the flag tells whether at least one of the three channels was near a half.
int round_step(double v) {
  v = std::clamp(v, 0.0, 1.0) * 255.0;
  if (std::fabs(v - std::floor(v) - 0.5) < 1e-4) g_tie = true;
  return std::clamp(static_cast<int>(std::round(v)), 0, 255);
}
// Computes one operation on one colour, working in 0..1 and returning rounded bytes. Grayscale
// with amount 1 on pure red gives a luminance of 0.2126, which is 54.2 of 255 and comes back as 54
// in each channel.
Rgb reference_op(const FilterOp& op, Rgb in) {
  const double r = in.r / 255.0, g = in.g / 255.0, b = in.b / 255.0, a = op.amount;
  double nr = 0, ng = 0, nb = 0;
  // Moves each channel along the line between the luminance and its own value: s = 1 leaves the
  // colour, s = 0 gives grey, and s above 1 pushes away from grey. Grayscale reuses it with 1 - a,
  // so its amount runs the opposite way.
  auto saturate = [&](double s) {
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    nr = l + s * (r - l), ng = l + s * (g - l), nb = l + s * (b - l);
  };
  switch (op.kind) {
    case Kind::Brightness:
      nr = r * a, ng = g * a, nb = b * a;
      break;
    case Kind::Contrast:
      // Scales the distance from mid-grey, so 0.5 stays fixed; results outside 0..1 are cut later
      // by round_step.
      nr = (r - 0.5) * a + 0.5, ng = (g - 0.5) * a + 0.5, nb = (b - 0.5) * a + 0.5;
      break;
    case Kind::Saturate:
      saturate(a);
      break;
    case Kind::Grayscale:
      saturate(1 - a);
      break;
    case Kind::Sepia:
      // Blends the sepia matrix with the input, so amount 0 changes nothing. The red row sums to
      // 1.351, which means bright colours overflow and depend on the clamp.
      nr = a * (0.393 * r + 0.769 * g + 0.189 * b) + (1 - a) * r;
      ng = a * (0.349 * r + 0.686 * g + 0.168 * b) + (1 - a) * g;
      nb = a * (0.272 * r + 0.534 * g + 0.131 * b) + (1 - a) * b;
      break;
    case Kind::HueRotate: {
      // The amount is in degrees and is converted to radians here. At 0 degrees the cosine is 1
      // and the sine 0, so each row reduces to its own channel, such as 0.213 + 0.787 = 1 for red.
      const double t = a * 0.017453292, cs = std::cos(t), sn = std::sin(t);
      nr = (0.213 + 0.787 * cs - 0.213 * sn) * r + (0.715 - 0.715 * cs - 0.715 * sn) * g +
           (0.072 - 0.072 * cs + 0.928 * sn) * b;
      ng = (0.213 - 0.213 * cs + 0.143 * sn) * r + (0.715 + 0.285 * cs + 0.140 * sn) * g +
           (0.072 - 0.072 * cs - 0.283 * sn) * b;
      nb = (0.213 - 0.213 * cs - 0.787 * sn) * r + (0.715 - 0.715 * cs + 0.715 * sn) * g +
           (0.072 + 0.928 * cs + 0.072 * sn) * b;
      break;
    }
  }
  return {round_step(nr), round_step(ng), round_step(nb)};
}

// 4,096 colours (16 levels a channel) with alpha varying across them.
RgbaImage colour_grid() {
  // Index i holds the three levels as hex digits, lowest digit red, and 17 stretches 0..15 to
  // 0..255. For i = 291 (0x123) the pixel at (35, 4) gets red 51, green 34, blue 17 and alpha 291
  // × 37 mod 256 = 15.
  RgbaImage img(64, 64);
  for (std::uint32_t i = 0; i < 4096; ++i) {
    auto* p = img.at(i % 64, i / 64);
    p[0] = std::uint8_t((i & 15) * 17), p[1] = std::uint8_t(((i >> 4) & 15) * 17), p[2] = std::uint8_t((i >> 8) * 17);
    p[3] = std::uint8_t((i * 37) % 256);
  }
  return img;
}

// Adds each filter to the default settings in both lists: customFilters defines it, and
// enabledFilters is what lets an edit use it. The default entries stay in place.
EffectsSettings with_custom(std::vector<CustomFilter> filters) {
  EffectsSettings s = live_view::default_effects_settings();
  for (const auto& f : filters) {
    s.customFilters.push_back(f);
    s.enabledFilters.push_back(f.id);
  }
  return s;
}

TEST(FilterEngine, MatchesTheDoublePrecisionReference) {
  // The five numbers run from neutral (100, 100, 100, 0, 0) to strong values in both directions,
  // so the clamps at 0 and 255 are exercised as well as the ordinary range.
  const std::vector<CustomFilter> customs = {
      {"identity", "Identity", 100, 100, 100, 0, 0}, {"warmer", "Warmer", 112, 95, 130, 60, 20},
      {"cooler", "Cooler", 90, 120, 70, -45, 0},     {"extreme-lo", "Lo", 50, 50, 0, -100, 100},
      {"extreme-hi", "Hi", 150, 150, 200, 100, 0},
  };
  const EffectsSettings settings = with_custom(customs);
  const RgbaImage grid = colour_grid();
  std::vector<std::string> ids;
  for (const auto& p : live_view::filter_presets()) ids.emplace_back(p.id);
  for (const auto& c : customs) ids.push_back(c.id);
  for (const auto& id : ids) {
    auto ops = result_editor::filter_ops(settings, id).value();
    // The whole list in one pass equals the operations run one after the other.
    RgbaImage out = grid, stepwise = grid;
    result_editor::apply_filter_ops(out, ops);
    for (const auto& op : ops) {
      // The engine works in place, so the input of this operation must be copied first. Comparing
      // from the engine's own previous bytes also keeps a one-level difference at a half from
      // carrying into the next operation's check.
      const RgbaImage before = stepwise;
      result_editor::apply_filter_ops(stepwise, std::span(&op, 1));
      // Each operation matches the double-precision reference on every colour, except at a half.
      for (std::uint32_t i = 0; i < 4096; ++i) {
        const auto* src = before.at(i % 64, i / 64);
        const auto* got = stepwise.at(i % 64, i / 64);
        // Must be cleared for each pixel before reference_op; a flag left from an earlier pixel
        // would loosen the exact comparison for the rest of the grid.
        g_tie = false;
        const Rgb want = reference_op(op, {src[0], src[1], src[2]});
        ASSERT_EQ(got[3], src[3]) << id;  // alpha untouched
        // One channel near a half loosens the check to one level for the whole pixel, because the
        // flag does not say which channel raised it.
        if (g_tie) {
          EXPECT_LE(std::max({std::abs(got[0] - want.r), std::abs(got[1] - want.g), std::abs(got[2] - want.b)}), 1);
          continue;
        }
        ASSERT_EQ((std::array<int, 3>{got[0], got[1], got[2]}), (std::array<int, 3>{want.r, want.g, want.b}))
            << id << " operation " << int(op.kind) << " on " << int(src[0]) << "," << int(src[1]) << "," << int(src[2]);
      }
    }
    // Equality here means the single pass rounds to bytes between operations too; carrying
    // fractions from one operation to the next could end on different bytes.
    EXPECT_EQ(out, stepwise) << id;
  }
}

// A large picture is filtered in bands on several threads: the same bytes as row by row.
TEST(FilterEngine, LargePicturesMatchRowByRow) {
  RgbaImage big(1500, 1000);
  // i * 131 alone repeats every 256 bytes, or 64 pixels. Mixing in i >> 9 changes the pattern from
  // one 512-byte stretch to the next, so rows that were swapped or skipped would show in the
  // comparison.
  for (std::size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = std::uint8_t((i * 131) ^ (i >> 9));
  const auto ops = result_editor::filter_ops(live_view::default_effects_settings(), "cool").value();
  RgbaImage expected = big;
  // Each row is filtered as a picture one pixel high, then written over the same row of expected.
  // The initial copy of big therefore only supplies the dimensions.
  for (std::uint32_t y = 0; y < big.height; ++y) {
    RgbaImage row(big.width, 1);
    std::copy(big.row(y), big.row(y) + big.stride(), row.pixels.begin());
    result_editor::apply_filter_ops(row, ops);
    std::copy(row.pixels.begin(), row.pixels.end(), expected.row(y));
  }
  // Filtered last, since the loop above still needed the unfiltered rows of big.
  result_editor::apply_filter_ops(big, ops);
  EXPECT_TRUE(big == expected);
}

TEST(FilterEngine, EdgeCases) {
  const EffectsSettings defaults = live_view::default_effects_settings();
  struct Case {
    const char* what;
    std::string filter;
    std::array<std::uint8_t, 4> in, out;
  };
  // The values depend on rounding and clamping between operations. In the mono rows red becomes 54
  // before the next operation takes it to 48, and in the soft row 250 is cut at 255 by brightness,
  // so contrast starts from 255.
  const Case cases[] = {
      {"none leaves pixels and alpha", "none", {12, 200, 99, 7}, {12, 200, 99, 7}},
      {"mono on pure red: 54 then 48", "mono", {255, 0, 0, 255}, {48, 48, 48, 255}},
      {"transparent pixel still filtered", "mono", {255, 0, 0, 0}, {48, 48, 48, 0}},
      {"identity custom filter", "identity", {1, 128, 254, 255}, {1, 128, 254, 255}},
      {"soft: brightness headroom lost before contrast", "soft", {250, 250, 250, 255}, {242, 242, 242, 255}},
  };
  const EffectsSettings custom = with_custom({{"identity", "I", 100, 100, 100, 0, 0}});
  for (const auto& c : cases) {
    RgbaImage img(1, 1, c.in[0], c.in[1], c.in[2], c.in[3]);
    // The settings with the custom filter serve each case, because "identity" is defined there
    // while the preset ids resolve from the same settings.
    result_editor::apply_filter_ops(img, result_editor::filter_ops(custom, c.filter).value());
    EXPECT_EQ(std::vector<std::uint8_t>(img.pixels.begin(), img.pixels.end()),
              std::vector<std::uint8_t>(c.out.begin(), c.out.end()))
        << c.what;
  }
  // Grayscale alone gives 54 on red.
  RgbaImage red(1, 1, 255, 0, 0, 255);
  const FilterOp gray{Kind::Grayscale, 1.0f};
  result_editor::apply_filter_ops(red, std::span(&gray, 1));
  EXPECT_EQ(red.pixels[0], 54);

  // Three operations are the minimum, kept even when their values are neutral. A non-zero fourth
  // number adds two more, the last being a hue rotation: +1 gives -12 degrees, while -1 gives 168,
  // half a turn further.
  EXPECT_EQ(result_editor::custom_filter_ops({"a", "A", 100, 100, 100, 0, 0}).size(), 3u);
  auto warm = result_editor::custom_filter_ops({"a", "A", 100, 100, 100, 1, 0});
  ASSERT_EQ(warm.size(), 5u);
  EXPECT_EQ(warm[4], (FilterOp{Kind::HueRotate, -12}));
  EXPECT_EQ(result_editor::custom_filter_ops({"a", "A", 100, 100, 100, -1, 0})[4], (FilterOp{Kind::HueRotate, 168}));
  auto faded = result_editor::custom_filter_ops({"a", "A", 100, 100, 100, 0, 100});
  // The fifth number adds no operation of its own in this check; at 100 it shows up in the first
  // two amounts, 1.1 and 0.6. They are compared as floats with a small tolerance because they are
  // calculated.
  EXPECT_FLOAT_EQ(faded[0].amount, 1.1f);
  EXPECT_FLOAT_EQ(faded[1].amount, 0.6f);
  // A custom Filter named like a preset never replaces it.
  const EffectsSettings shadow = with_custom({{"warm", "Fake", 50, 50, 0, 0, 0}});
  // Both sides must give the preset's operations, so a preset id is resolved ahead of a custom
  // filter with the same id, even though the custom one is also enabled.
  EXPECT_EQ(result_editor::filter_ops(shadow, "warm").value(), result_editor::filter_ops(defaults, "warm").value());
  EXPECT_EQ(result_editor::filter_ops(defaults, "sepia").error(), "Unknown filter");
}

// ---- the result editor

// A PNG whose header declares w × h but holds no picture data.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  // The chunk checksums are correct, so the file is well formed up to its missing picture data and
  // a refusal can be pinned on the declared size.
  Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
  };
  be32(13);
  // A PNG checksum covers the chunk type and data but not the length before them. Its start is
  // remembered here, and the 17 bytes summed below are 4 of type plus 13 of header.
  const std::size_t type_at = out.size();
  for (char c : std::string("IHDR")) out.push_back(std::uint8_t(c));
  be32(w);
  be32(h);
  for (std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);
  be32(static_cast<std::uint32_t>(crc32(0, out.data() + type_at, 17)));
  be32(0);
  for (char c : std::string("IEND")) out.push_back(std::uint8_t(c));
  be32(0xAE426082);
  return out;
}

// The colour 1, 2, 3 occurs in none of the backgrounds that are counted, so painted can recognise
// stroke pixels by red and blue alone. Points and pen size are percentages.
ResultStroke stroke(std::vector<std::pair<float, float>> points, float size) {
  ResultStroke s;
  s.points = std::move(points);
  s.size = size;
  s.color[0] = 1, s.color[1] = 2, s.color[2] = 3;
  return s;
}

std::size_t painted(const RgbaImage& img) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) n += img.at(x, y)[0] == 1 && img.at(x, y)[2] == 3;
  return n;
}

TEST(ResultEditor, RefusalsBeforeAnyDecoding) {
  const EffectsSettings s = live_view::default_effects_settings();
  const Bytes ok = png_of(RgbaImage(4, 4, 9, 9, 9, 255));
  const Bytes jpeg = image::encode_jpeg(RgbaImage(4, 4, 9, 9, 9, 255)).value();
  Bytes too_big = ok;
  // 25 MB is 25 × 1024 × 1024 = 26,214,400 bytes, so this is one byte over. The front is still a
  // valid PNG, which leaves the length as the reason for refusal.
  too_big.resize(26'214'401);
  EffectsSettings disabled_custom = s;
  // Defined but deliberately not added to enabledFilters, unlike what with_custom does.
  disabled_custom.customFilters.push_back({"mine", "Mine", 100, 100, 100, 0, 0});
  EffectsSettings broken = s;
  broken.enabledFilters = {"vivid"};
  const ResultStickerPlacement heart{kHeartEmoji, png_of(RgbaImage(2, 2, 1, 1, 1, 255)), 50, 50, 20};
  // Copies the valid Sticker and lets the caller spoil one field, so a refusal can have just that
  // cause.
  auto sticker = [&](auto change) {
    ResultStickerPlacement p = heart;
    change(p);
    return std::vector<ResultStickerPlacement>{p};
  };
  struct Case {
    const char* what;
    Bytes source;
    std::string filter;
    EffectsSettings settings;
    std::vector<ResultStroke> strokes;
    std::vector<ResultStickerPlacement> stickers;
    std::string error;
  };
  // Each row starts from valid input and breaks one thing, mostly by a value just outside its
  // limit. The two header rows separate the size rules: 10,000 × 4,001 is 40,010,000 pixels with
  // acceptable sides, while 10,001 × 1 has few pixels but too long a side.
  const std::vector<Case> cases = {
      {"invalid settings", ok, "none", broken, {}, {}, "Invalid effects settings"},
      {"custom filter not enabled", ok, "mine", disabled_custom, {}, {}, "Filter is not enabled"},
      {"pen 5.01", ok, "none", s, {stroke({{1, 1}}, 5.01f)}, {}, "Invalid Result drawing"},
      {"pen 0.29", ok, "none", s, {stroke({{1, 1}}, 0.29f)}, {}, "Invalid Result drawing"},
      {"point 100.5", ok, "none", s, {stroke({{100.5f, 1}}, 1)}, {}, "Invalid Result drawing"},
      {"point NaN", ok, "none", s, {stroke({{NAN, 1}}, 1)}, {}, "Invalid Result drawing"},
      {"no points", ok, "none", s, {stroke({}, 1)}, {}, "Invalid Result drawing"},
      {"201 strokes", ok, "none", s, std::vector<ResultStroke>(201, stroke({{1, 1}}, 1)), {}, "Invalid Result drawing"},
      {"31 stickers", ok, "none", s, {}, std::vector<ResultStickerPlacement>(31, heart), "Invalid Result Sticker"},
      {"size 5.9", ok, "none", s, {}, sticker([](auto& p) { p.size = 5.9f; }), "Invalid Result Sticker"},
      {"x 101", ok, "none", s, {}, sticker([](auto& p) { p.x = 101; }), "Invalid Result Sticker"},
      {"not enabled", ok, "none", s, {}, sticker([](auto& p) { p.id = "\u2728x"; }), "Invalid Result Sticker"},
      {"empty image", ok, "none", s, {}, sticker([](auto& p) { p.image.clear(); }), "Invalid Result Sticker"},
      {"jpeg source", jpeg, "none", s, {}, {}, "Result must be a PNG up to 25 MB"},
      {"26,214,401 bytes", too_big, "none", s, {}, {}, "Result must be a PNG up to 25 MB"},
      // Only a header: the limit is found there, before anything of the picture's size exists.
      {"10,000 × 4,001 header",
       png_header_only(10'000, 4'001),
       "none",
       s,
       {},
       {},
       "Result dimensions exceed editor limit"},
      {"10,001 × 1 header", png_header_only(10'001, 1), "none", s, {}, {}, "Result dimensions exceed editor limit"},
  };
  for (const auto& c : cases) {
    auto r = result_editor::apply_result_edit(c.source, c.filter, c.settings, c.strokes, c.stickers);
    // Success is mapped to "ok", so an edit that is wrongly accepted appears as a text mismatch
    // and error() is not read from a successful result.
    EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.what;
  }
  // A disabled built-in Sticker.
  EffectsSettings no_heart = s;
  std::erase(no_heart.enabledStickers, kHeartEmoji);
  auto r = result_editor::apply_result_edit(ok, "none", no_heart, {}, std::vector{heart});
  EXPECT_EQ(r.error(), "Invalid Result Sticker");
}

TEST(ResultEditor, NoneReencodesUnchanged) {
  RgbaImage src(5, 3);
  // With these bytes each pixel is partly transparent. Equality after the round trip shows that
  // colours are not multiplied by alpha on the way, which would lose low bits.
  for (std::size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = std::uint8_t(i * 7);
  auto out = result_editor::apply_result_edit(png_of(src), "none", live_view::default_effects_settings(), {}, {});
  EXPECT_EQ(decode(out.value()), src);
  auto preview = result_editor::apply_filter_preview(png_of(src), "mono", live_view::default_effects_settings());
  RgbaImage mono = src;
  result_editor::apply_filter_ops(mono, result_editor::filter_ops({}, "mono").value());
  EXPECT_EQ(decode(preview.value()), mono);
}

// A page's preview hands the filtered pixels to its texture: the same pixels as through PNG, and
// the same refusals.
TEST(ResultEditor, PixelPreviewMatchesThePngPreviewAndItsChecks) {
  RgbaImage src(7, 4);
  for (std::size_t i = 0; i < src.pixels.size(); ++i) src.pixels[i] = std::uint8_t(i * 37 + 11);
  EffectsSettings settings = live_view::default_effects_settings();
  settings.customFilters.push_back({"custom-a", "A", 130, 80, 150, 40, 20});
  settings.enabledFilters.push_back("custom-a");
  for (const char* id : {"none", "mono", "vintage", "custom-a"}) {
    auto pixels = result_editor::apply_filter_preview(src, id, settings);
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a successful result.
    ASSERT_TRUE(pixels) << id << ": " << pixels.error();
    EXPECT_EQ(*pixels, decode(result_editor::apply_filter_preview(png_of(src), id, settings).value())) << id;
  }
  struct Case {
    const char* what;
    const char* filter;
    RgbaImage picture;
    const char* error;
  };
  EffectsSettings only_none = live_view::default_effects_settings();
  // "none" stays enabled so that the two malformed pictures get past the filter check and are
  // refused for their pixels.
  only_none.enabledFilters = {"none"};
  const Case cases[] = {
      {"a Filter that is not enabled", "mono", src, "Filter is not enabled"},
      {"an empty picture", "none", RgbaImage{}, "Result must be a decoded picture"},
      {"a picture whose bytes fall short", "none",
       [&] {
         // The picture still claims 7 × 4, which needs 112 bytes, but now holds 8. Reading by the
         // dimensions would run past the end.
         RgbaImage short_one = src;
         short_one.pixels.resize(8);
         return short_one;
       }(),
       "Result must be a decoded picture"},
  };
  for (const auto& c : cases) {
    auto out = result_editor::apply_filter_preview(c.picture, c.filter, only_none);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error(), c.error) << c.what;
  }
}

TEST(ResultEditor, DiscsAndSpacing) {
  const std::uint8_t c[3] = {1, 2, 3};
  struct Case {
    const char* what;
    float cx, cy, r;
    std::size_t painted;
  };
  // Pixel centres lie on whole coordinates and a pixel is painted when its distance is at most the
  // radius. From (10.5, 10.5) the nearest centre is 0.71 away, so radius 0.5 paints none; from
  // (100, 100) pixel (99, 99) is 1.41 away, so radius 1.5 reaches just that one.
  const Case cases[] = {
      {"radius 0.5 on a pixel centre paints it", 10, 10, 0.5f, 1},
      {"radius 0.5 between pixels paints none", 10.5f, 10.5f, 0.5f, 0},
      {"radius 1 paints a plus", 10, 10, 1, 5},
      {"corner disc is cut", 0, 0, 1, 3},
      {"disc past the far corner is cut", 100, 100, 1.5f, 1},
  };
  for (const auto& k : cases) {
    RgbaImage img(100, 100, 200, 200, 200, 0);
    result_editor::stamp_disc(img, k.cx, k.cy, k.r, c);
    EXPECT_EQ(painted(img), k.painted) << k.what;
  }
  // Pen 0.3 on 100 × 100: r0 0.15, radius 0.5, spacing 1: a horizontal line of single pixels.
  RgbaImage img(100, 100, 200, 200, 200, 0);
  // Eleven pixels are x = 10 to 20 with both ends included. The background has alpha 0, so the 255
  // read below shows that a stroke also makes its pixels opaque.
  result_editor::draw_stroke(img, stroke({{10, 10}, {20, 10}}, 0.3f));
  EXPECT_EQ(painted(img), 11u);
  EXPECT_EQ(img.at(15, 10)[3], 255);
  // A point at (100, 100) lands on the last row and column.
  RgbaImage edge(100, 100, 200, 200, 200, 255);
  result_editor::draw_stroke(edge, stroke({{100, 100}}, 5));  // radius 2.5 around (100, 100)
  // Distances from (100, 100) are 1.41 for (99, 99), 2.24 for (98, 99) and 3.16 for (97, 99), so
  // radius 2.5 paints the first two and leaves the third.
  EXPECT_EQ(edge.at(99, 99)[0], 1);
  EXPECT_EQ(edge.at(98, 99)[0], 1);
  EXPECT_EQ(edge.at(97, 99)[0], 200);
  // Spacing follows the radius: pen 5 on 100 × 100 is radius 2.5, discs every 2.5 pixels, no gaps.
  RgbaImage wide(100, 100, 200, 200, 200, 255);
  result_editor::draw_stroke(wide, stroke({{10, 50}, {90, 50}}, 5));
  // Two rows below the line is where gaps would appear first. Midway between discs the nearest
  // centre is 1.25 along and 2 up, a distance of 2.36, still inside 2.5; row 53 is 3 away and
  // stays clear.
  for (int x = 10; x <= 90; ++x) EXPECT_EQ(wide.at(x, 52)[0], 1) << x;
  EXPECT_EQ(wide.at(50, 53)[0], 200);
}

TEST(ResultEditor, StickersStretchedAndClipped) {
  // A 2 × 1 Sticker (red, blue) stretched onto a 20 × 20 square on a 100 × 100 picture.
  RgbaImage two(2, 1);
  auto* p = two.at(0, 0);
  p[0] = 255, p[3] = 255;
  p = two.at(1, 0);
  p[2] = 255, p[3] = 255;
  RgbaImage pic(100, 100, 0, 255, 0, 255);
  // Size 20 on 100 pixels centred at 50 covers 40 to 59, which is why 39 and 60 must keep the
  // green. The colour samples stay near the outer edges, away from the middle where scaling may
  // mix red and blue.
  ResultStickerPlacement st{kHeartEmoji, png_of(two), 50, 50, 20};
  ASSERT_TRUE(result_editor::place_sticker(pic, st));
  EXPECT_GT(pic.at(41, 40)[0], 200);  // left half red, top to bottom
  EXPECT_GT(pic.at(41, 59)[0], 200);
  EXPECT_GT(pic.at(58, 50)[2], 200);  // right half blue
  EXPECT_EQ(pic.at(39, 50)[1], 255);  // outside untouched
  EXPECT_EQ(pic.at(60, 50)[1], 255);

  // Centred at (0, 0): only the bottom-right quarter shows, in the top-left corner.
  RgbaImage corner(100, 100, 0, 255, 0, 255);
  // The square runs from -10 to 9 on both axes, so (9, 9) is the last covered pixel and (10, 10)
  // is background.
  ResultStickerPlacement at0{kHeartEmoji, png_of(RgbaImage(4, 4, 0, 0, 255, 255)), 0, 0, 20};
  ASSERT_TRUE(result_editor::place_sticker(corner, at0));
  EXPECT_EQ(corner.at(0, 0)[2], 255);
  EXPECT_EQ(corner.at(9, 9)[2], 255);
  EXPECT_EQ(corner.at(10, 10)[1], 255);

  // Half-transparent Sticker: source-over.
  RgbaImage half(10, 10, 0, 0, 0, 255);
  ResultStickerPlacement ghost{kHeartEmoji, png_of(RgbaImage(2, 2, 255, 255, 255, 128)), 50, 50, 50};
  ASSERT_TRUE(result_editor::place_sticker(half, ghost));
  // White at alpha 128 over opaque black gives 255 × 128 / 255 = 128; one level either way is
  // allowed for rounding. The opaque background must keep alpha 255.
  EXPECT_NEAR(half.at(5, 5)[0], 128, 1);
  EXPECT_EQ(half.at(5, 5)[3], 255);

  // Over the limit: refused from the header.
  RgbaImage any(10, 10);
  EXPECT_EQ(result_editor::place_sticker(any, {kHeartEmoji, png_header_only(4097, 1), 50, 50, 20}).error(),
            "Sticker dimensions exceed editor limit");
  EXPECT_FALSE(result_editor::place_sticker(any, {kHeartEmoji, {1, 2, 3}, 50, 50, 20}));
}

// Builds a 20 × 10 frame whose slot covers columns 5 to 14. Keys in slot_extra are added to the
// slot or replace its defaults.
templates::TemplatePackage frame_package(templates::Json slot_extra = templates::Json::object()) {
  templates::Json slot = {{"x", 5}, {"y", 0}, {"width", 10}, {"height", 10}};
  for (auto& [k, v] : slot_extra.items()) slot[k] = v;
  templates::TemplatePackage p;
  p.document = {{"width", 20}, {"height", 10}, {"imageUrl", "assets/frame.png"}, {"slots", {slot}}};
  // The artwork: blue side bars, clear where the photo shows.
  RgbaImage art(20, 10, 0, 0, 0, 0);
  // The bars fill columns 0 to 2 and 17 to 19, leaving columns 3, 4, 15 and 16 covered by neither
  // bar nor slot, so the canvas colour can be tested there.
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x : {0u, 1u, 2u, 17u, 18u, 19u}) {
      auto* px = art.at(x, y);
      px[2] = 255, px[3] = 255;
    }
  p.assets["assets/frame.png"] = png_of(art);
  return p;
}

TEST(ResultEditor, FrameTemplateChecks) {
  using templates::Json;
  struct Case {
    const char* what;
    Json doc;
    const char* error;
  };
  Json slot = {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}};
  auto with_action = [&](Json n) {
    Json s = slot;
    s["actionNumber"] = n;
    return s;
  };
  // A null error means the document is accepted. An action number refuses the slot when it is the
  // number 2, but not when it is the text "2". In the JSON braces, {slot} becomes an array of one
  // element, since a list turns into an object only if its elements are pairs starting with a
  // string.
  const Case cases[] = {
      {"no slots", {{"width", 10}, {"height", 10}}, "Frame slots missing"},
      {"two slots", {{"width", 10}, {"height", 10}, {"slots", {slot, slot}}}, "Frame must contain one photo slot"},
      {"action 2", {{"width", 10}, {"height", 10}, {"slots", {with_action(2)}}}, "Frame must contain one photo slot"},
      {"action 1", {{"width", 10}, {"height", 10}, {"slots", {with_action(1)}}}, nullptr},
      {"no action", {{"width", 10}, {"height", 10}, {"slots", {slot}}}, nullptr},
      {"text action", {{"width", 10}, {"height", 10}, {"slots", {with_action("2")}}}, nullptr},
      {"width 1200.5", {{"width", 1200.5}, {"height", 10}, {"slots", {slot}}}, "Frame width missing"},
      {"width text", {{"width", "1200"}, {"height", 10}, {"slots", {slot}}}, "Frame width missing"},
      {"no height", {{"width", 10}, {"slots", {slot}}}, "Frame height missing"},
      {"10,001 wide", {{"width", 10001}, {"height", 10}, {"slots", {slot}}}, "Frame dimensions exceed Result limit"},
      {"40,010,000 px",
       {{"width", 10000}, {"height", 4001}, {"slots", {slot}}},
       "Frame dimensions exceed Result limit"},
      {"zero high", {{"width", 10}, {"height", 0}, {"slots", {slot}}}, "Frame dimensions exceed Result limit"},
  };
  for (const auto& c : cases) {
    auto r = result_editor::validate_frame_template(c.doc);
    if (c.error) {
      EXPECT_EQ(r ? std::string("ok") : r.error(), c.error) << c.what;
    } else {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    }
  }
}

TEST(ResultEditor, FramesPhotoAndDecorationOnTop) {
  const RgbaImage red(4, 4, 255, 0, 0, 255);
  // Both ends of 0..100 are accepted. NaN needs its own row because it compares false with
  // everything, so a check written as "below 0 or above 100" would let it through. The first
  // element names the pair type for the rest.
  for (auto [x, ok] : {std::pair{0.0f, true}, {100.0f, true}, {100.01f, false}, {NAN, false}}) {
    auto r = result_editor::place_frame(frame_package(), red, x, 50);
    EXPECT_EQ(bool(r), ok) << x << (r ? "" : r.error());
    if (!ok) {
      EXPECT_EQ(r.error(), "Invalid Frame position");
    }
  }
  auto framed = result_editor::place_frame(frame_package(), red, 50, 50).value();
  EXPECT_EQ(framed.width, 20u);
  EXPECT_EQ(framed.height, 10u);
  // Three places are sampled: red inside the slot, blue on the bar, and green in column 3, which
  // neither the red photo nor the blue bar has, so 255 there means white.
  EXPECT_EQ(framed.at(10, 5)[0], 255);
  EXPECT_EQ(framed.at(1, 5)[2], 255);  // the artwork's bar
  EXPECT_EQ(framed.at(1, 5)[0], 0);
  EXPECT_EQ(framed.at(3, 5)[1], 255);  // the canvas's white beside the slot

  auto png = result_editor::frame_result_photo(frame_package(), png_of(red), 50, 50);
  EXPECT_EQ(decode(png.value()), framed);
  EXPECT_EQ(result_editor::frame_result_photo(frame_package(), image::encode_jpeg(red).value(), 50, 50).error(),
            "Frame photo must be a PNG up to 25 MB");
  // A composition error comes back as its kind and detail.
  auto missing = frame_package();
  (*missing.document)["imageLayers"] = {
      {{"id", "art"}, {"imageUrl", "assets/art.png"}, {"x", 0}, {"y", 0}, {"width", 20}, {"height", 10}}};
  EXPECT_EQ(result_editor::place_frame(missing, red, 50, 50).error(), "MissingAsset(\"assets/art.png\")");

  // The Filter acts on the photo only; strokes land on the framed picture.
  result_editor::FrameChoice frame{frame_package(), 50, 50};
  auto edited = result_editor::apply_result_edit(png_of(red), "mono", live_view::default_effects_settings(),
                                                 std::vector{stroke({{0, 0}}, 5)}, {}, frame);
  RgbaImage out = decode(edited.value());
  // The output takes the frame's 20 pixels, not the photo's 4.
  EXPECT_EQ(out.width, 20u);
  EXPECT_EQ(out.at(10, 5)[0], 48);  // mono red
  // Filtering after framing would turn the blue bar grey: grayscale alone gives 0.0722 × 255,
  // about 18, in each channel. Red 0 with blue 255 shows the filter ran before the artwork was
  // added.
  EXPECT_EQ((std::array{out.at(19, 9)[0], out.at(19, 9)[2]}), (std::array<std::uint8_t, 2>{0, 255}))
      << "the artwork is not filtered";
  // Pixel (0, 0) belongs to the blue bar with red 0, so reading 1 shows that the stroke was drawn
  // over the artwork.
  EXPECT_EQ(out.at(0, 0)[0], 1);  // the stroke's disc
}

}  // namespace
