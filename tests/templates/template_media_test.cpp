// Fonts, code text, QR codes, stickers and the effects folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "image/codec.h"
#include "templates/template_media.h"
#include "test_support.h"

namespace {

using image::RgbaImage;
using template_media::TextParams;

// Box of the pixels that carry any alpha, both ends inclusive. The starting values lie outside
// every image, so the first inked pixel replaces all four and maxx stays -1 when nothing was
// drawn.
struct Ink {
  int minx = 1 << 30, maxx = -1, miny = 1 << 30, maxy = -1;
  bool any() const { return maxx >= 0; }
};
// Looks at alpha alone, so black text on a transparent ground counts as ink. The four bounds mean
// something only when any() is true.
Ink ink_of(const RgbaImage& img) {
  Ink k;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      if (img.at(x, y)[3] > 0) {
        k.minx = std::min(k.minx, int(x)), k.maxx = std::max(k.maxx, int(x));
        k.miny = std::min(k.miny, int(y)), k.maxy = std::max(k.maxy, int(y));
      }
  return k;
}

// Hands back the pixels before PNG coding. A failed render is recorded without stopping the test,
// and a default image comes back so that the caller can go on.
RgbaImage render(TextParams p) {
  auto img = template_media::render_code_text_image(p);
  EXPECT_TRUE(img) << img.error();
  return img ? *img : RgbaImage();
}

TEST(TemplateMedia, FontSelection) {
  const auto sarabun = template_media::font_for_family("Sarabun");
  ASSERT_FALSE(sarabun.empty());
  // The comparison is by address, not by content: both spellings must lead to the same stored
  // font, and an unknown family must fall back to it.
  EXPECT_EQ(template_media::font_for_family("sarabun").data(), sarabun.data());
  EXPECT_EQ(template_media::font_for_family("Comic Sans").data(), sarabun.data());
  std::set<const uint8_t*> distinct;
  for (const char* f : {"Mitr", "Kanit", "Prompt", "Anuphan", "Bai Jamjuree", "Chakra Petch", "Noto Sans Thai",
                        "Noto Serif Thai", "IBM Plex Sans Thai", "Sarabun"}) {
    // Sarabun is itself in the list, so a family that silently fell back to it would repeat an
    // address and leave fewer than ten in the set.
    const auto bytes = template_media::font_for_family(f);
    ASSERT_GT(bytes.size(), 10000u) << f;
    distinct.insert(bytes.data());
    // Every family shapes Thai text to real glyphs (no missing-glyph boxes).
    auto glyphs = template_media::shape_line("สวัสดี", f);
    ASSERT_TRUE(glyphs) << f;
    for (const auto& g : *glyphs) EXPECT_NE(g.glyph_id, 0u) << f;
  }
  EXPECT_EQ(distinct.size(), 10u);
}

TEST(TemplateMedia, TextFailures) {
  struct Case {
    TextParams p;
    const char* error;
  };
  // Starts each case from bounds that would pass and changes only what the case is about, so the
  // error can have no other cause.
  auto with = [](auto f) {
    TextParams p;
    p.text = "Hi";
    p.width = 100;
    p.height = 50;
    f(p);
    return p;
  };
  // One character over 2000. It is declared before the cases and so outlives them, whether the
  // text is copied or only referred to.
  const std::string long_text(2001, 'a');
  // 5001 by 1 is refused although it has only 5001 pixels, so area alone does not decide. Colours
  // need the hash and exactly six hex digits.
  const std::vector<Case> cases = {
      {with([](TextParams& p) { p.size = 0.5f; }), "Invalid code text bounds"},
      {with([](TextParams& p) { p.size = 1001; }), "Invalid code text bounds"},
      {with([](TextParams& p) { p.width = 5001, p.height = 1; }), "Invalid code text bounds"},
      {with([](TextParams& p) { p.width = 5000, p.height = 4001; }), "Invalid code text bounds"},
      {with([](TextParams& p) { p.letter_spacing = NAN; }), "Invalid code text bounds"},
      {with([&](TextParams& p) { p.text = long_text; }), "Invalid code text bounds"},
      {with([](TextParams& p) { p.colour = "#111"; }), "Invalid text color"},
      {with([](TextParams& p) { p.colour = "111111"; }), "Invalid text color"},
      {with([](TextParams& p) { p.colour = "#11111g"; }), "Invalid text color"},
  };
  for (const auto& c : cases) EXPECT_EQ(template_media::render_code_text(c.p).error(), c.error);
  EXPECT_EQ(template_media::measure_text("x", "Sarabun", 0.5f, 0).error(), "Invalid text measure");
  // Empty text is no error and has no gap between letters, so the spacing of 10 adds nothing.
  EXPECT_EQ(*template_media::measure_text("", "Sarabun", 40, 10), 0.0f);
}

TEST(TemplateMedia, AlignmentAndLetterSpacing) {
  TextParams p;
  p.text = "HH";
  p.width = 400;
  p.height = 80;
  p.colour = "#000000";
  const float lw = *template_media::measure_text("HH", "Sarabun", 40, 0);
  p.align = "left";
  const Ink left = ink_of(render(p));
  p.align = "right";
  const Ink right = ink_of(render(p));
  p.align = "center";
  const Ink centre = ink_of(render(p));
  ASSERT_TRUE(left.any() && right.any() && centre.any());
  // Left text starts at 4 and right text ends 4 short of the box. With a text width of 50, right
  // starts at 400 - 4 - 50 = 346, which is 342 after left. The blank beside the letter is the same
  // in both and cancels; the tolerance covers rounding to whole pixels.
  EXPECT_NEAR(right.minx - left.minx, (400 - 4 - lw) - 4, 1.01);
  // With the same width of 50, centred text starts at 175, which is 171 after left.
  EXPECT_NEAR(centre.minx - left.minx, (400 - lw) * 0.5f - 4, 1.01);
  // Justify is drawn like left, unlike the unknown value below.
  p.align = "justify";
  EXPECT_EQ(ink_of(render(p)).minx, left.minx);
  p.align = "Right";  // not a known value: centred
  EXPECT_EQ(ink_of(render(p)).minx, centre.minx);

  // Letter spacing 10 between two letters adds 10 once; measure agrees.
  p.align = "left";
  p.letter_spacing = 10;
  const Ink spaced = ink_of(render(p));
  EXPECT_EQ(spaced.minx, left.minx);
  EXPECT_NEAR((spaced.maxx - spaced.minx) - (left.maxx - left.minx), 10, 1);
  EXPECT_NEAR(*template_media::measure_text("HH", "Sarabun", 40, 10) - lw, 10, 1e-3);
  // Centred text moves by half the extra width.
  p.align = "center";
  EXPECT_NEAR(ink_of(render(p)).minx - centre.minx, -5, 1);

  // A base letter and its combining mark are one cluster: no break, no spacing between them.
  auto ki = template_media::shape_line("กิ", "Sarabun");
  ASSERT_TRUE(ki);
  // Two glyphs are required first, so that the zero breaks below come from a shared cluster and
  // not from a single merged glyph.
  ASSERT_EQ(ki->size(), 2u);
  EXPECT_EQ(template_media::count_cluster_breaks(*ki), 0u);
  EXPECT_EQ(template_media::count_cluster_breaks(*template_media::shape_line("abc", "Sarabun")), 2u);
  // Clusters decide the line width: spacing a marked letter changes nothing.
  TextParams thai;
  thai.text = "กิ";
  thai.width = 200;
  thai.height = 80;
  thai.align = "left";
  const RgbaImage plain = render(thai);
  thai.letter_spacing = 30;
  EXPECT_EQ(render(thai), plain);
}

TEST(TemplateMedia, LinesAreCentredAsABlock) {
  TextParams p;
  p.width = 200;
  p.height = 200;
  p.colour = "#000000";
  // Each call sets both fields anew, so the two calls in a subtraction may run in either order.
  // The last values stay in p afterwards.
  auto top_of = [&](std::string_view text, float spacing) {
    p.text = text;
    p.line_spacing = spacing;
    return ink_of(render(p)).miny;
  };
  // Two lines 40 apart; a trailing line feed still takes its line.
  EXPECT_EQ(top_of("\nA", 0) - top_of("A\n", 0), 40);
  // The second line makes the block 40 taller, and centring moves its top up by half of that.
  EXPECT_EQ(top_of("A\n", 0) - top_of("A", 0), -20);
  // Spacing -35 brings them to a quarter of the size, not 5.
  EXPECT_EQ(top_of("\nA", -35) - top_of("A\n", -35), 10);

  // Fifty lines at most: the 51st is dropped.
  p.size = 10;
  p.height = 600;
  p.line_spacing = 0;
  const std::string fifty = std::string(49, '\n') + "X";
  p.text = fifty;
  EXPECT_TRUE(ink_of(render(p)).any());
  const std::string fifty_one = std::string(50, '\n') + "X";
  p.text = fifty_one;
  EXPECT_FALSE(ink_of(render(p)).any());
  p.text = "";
  // Empty text renders as an untouched image of the full box, not as an error.
  EXPECT_EQ(render(p), RgbaImage(200, 600));

  // The public form is a PNG of the box.
  p.text = "ok";
  auto png = template_media::render_code_text(p);
  ASSERT_TRUE(png);
  auto info = image::probe(*png);
  EXPECT_EQ(info->width, 200u);
  EXPECT_EQ(info->height, 600u);
}

TEST(TemplateMedia, QrModesCapacityAndGeometry) {
  using template_media::QrMode;
  // The alphanumeric set has capitals, digits and space but no small letters, so one small letter
  // forces byte mode.
  EXPECT_EQ(template_media::qr_segment_mode("HELLO WORLD"), QrMode::Alphanumeric);
  EXPECT_EQ(template_media::qr_segment_mode("hello world"), QrMode::Byte);
  EXPECT_EQ(template_media::qr_segment_mode("0123"), QrMode::Numeric);

  struct Case {
    std::string value;
    uint32_t size;
    std::string error;
  };
  // The pair is bits needed and bits available. Byte mode at the largest version needs 4 mode
  // bits, 16 length bits and 8 per byte: 1274 * 8 + 20 = 10212, just over 10208, while 1273 bytes
  // need 10204. 70000 does not even fit the 16-bit length and fails earlier, with another error.
  const std::vector<Case> cases = {
      {"", 640, "Invalid QR value or size"},
      {"A", 63, "Invalid QR value or size"},
      {"A", 4097, "Invalid QR value or size"},
      {std::string(3000, 'x'), 640, "DataOverCapacity(24020, 10208)"},
      {std::string(1274, 'x'), 640, "DataOverCapacity(10212, 10208)"},
      {std::string(70000, 'x'), 640, "SegmentTooLong"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(template_media::render_qr_image(c.value, c.size).error(), c.error) << c.value.size();
  EXPECT_TRUE(template_media::encode_qr(std::string(1273, 'x')));             // the most bytes at level H
  // Three digits take 10 bits, so 3000 digits need 10000 plus a short header. As bytes they would
  // be refused like the 3000 letters above.
  EXPECT_EQ(template_media::encode_qr(std::string(3000, '7'))->version, 40);  // digits fit: numeric mode

  auto a = template_media::render_qr_rgba("A", 640);
  ASSERT_TRUE(a);
  EXPECT_EQ(template_media::encode_qr("A")->modules, 21);
  // The numbers fit a margin of two modules on each side: 25 modules over 640 pixels are 25.6
  // each, so the code begins at 51.2 and column 52 is the first dark one.
  for (uint32_t x = 0; x < 52; ++x) ASSERT_EQ(a->at(x, 300)[0], 255) << x;  // quiet zone
  EXPECT_EQ(a->at(52, 52)[0], 0);                                           // finder pattern corner
  EXPECT_EQ(a->at(51, 52)[0], 255);
  EXPECT_EQ(a->at(52, 52)[3], 255);
  // Having more modules than pixels is not an error; the image keeps the size asked for.
  auto tiny = template_media::render_qr_image(std::string(1000, 'y'), 64);  // version 40 in 64 px
  ASSERT_TRUE(tiny);
  EXPECT_EQ(image::probe(*tiny)->width, 64u);
}

TEST(TemplateMedia, BuiltInStickers) {
  // Lookup is by the exact text, variation selector included. The bare heart, the name and a
  // trailing space all miss.
  auto heart = template_media::builtin_sticker("\u2764\uFE0F");
  ASSERT_TRUE(heart);
  EXPECT_EQ(heart->name, "Heart");
  EXPECT_FALSE(template_media::builtin_sticker("\u2764"));
  EXPECT_FALSE(template_media::builtin_sticker("Heart"));
  EXPECT_FALSE(template_media::builtin_sticker("\u2764\uFE0F "));
  // Walks the published list, so a sticker added there is checked here too.
  for (std::string_view e : template_media::builtin_sticker_emoji()) {
    auto s = template_media::builtin_sticker(e);
    ASSERT_TRUE(s);
    auto img = image::decode(s->png);
    ASSERT_TRUE(img) << s->name;
    EXPECT_EQ(img->width, 256u);
    EXPECT_EQ(img->height, 256u);
    EXPECT_TRUE(img->has_transparency()) << s->name;
  }
}

TEST(TemplateMedia, EffectsFolder) {
  // Must stay alive through the test, since the expected path lies inside its data directory.
  test_support::TempDataDir data;
  const std::string id100(100, 'a');
  auto ok = template_media::effects_folder(id100);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, data.data_dir() / "effects" / id100);
  // 100 characters pass and 101 do not. Dots and spaces are refused because the ID becomes a
  // folder name.
  for (const std::string& bad : {std::string(101, 'a'), std::string(), std::string("a.b"), std::string("a b")})
    EXPECT_EQ(template_media::effects_folder(bad).error().text, "Invalid account ID") << bad;
}

}  // namespace

namespace {

// The font cache is shared by every thread that renders text: same pixels from many at once.
TEST(TemplateMedia, TextFromManyThreadsAtOnce) {
  TextParams p;
  p.text = "ขอบคุณ Thank you 123";
  p.width = 600;
  p.height = 80;
  p.family = "Prompt";
  // Rendered before any thread starts, and only read from then on.
  const RgbaImage expected = render(p);
  std::vector<std::thread> threads;
  // Threads only count mismatches; the one check runs after the joins, when the total is final.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto img = template_media::render_code_text_image(p);
        if (!img || *img != expected) ++mismatches;
      }
    });
  // The threads hold references to p, expected and mismatches, so they must all end before this
  // function returns.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
