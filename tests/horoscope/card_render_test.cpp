// The card renderer: the stretched card picture, layer texts, opacity and rotation by inverse
// mapping, clipping at the card's edge, failures; Chinese drawn with real glyphs.
#include <gtest/gtest.h>

#include <cstring>

#include "horoscope/card_render.h"
#include "horoscope/reading_fit.h"
#include "image/codec.h"
#include "templates/template_media.h"

namespace {

namespace hc = horoscope_card;

// Makes a single-colour picture and returns its JPEG bytes as a string, the form in which the
// renderer takes the card picture. The default grey of 40 is dark, so white text stands out
// clearly against it.
std::string jpeg_of(uint32_t w, uint32_t h, uint8_t grey = 40) {
  image::RgbaImage img(w, h, grey, grey, grey, 255);
  auto bytes = image::encode_jpeg(img, 95).value();
  return {bytes.begin(), bytes.end()};
}
hc::CardLayer layer(const std::string& code, float x, float y, float w, float h, float size = 60) {
  hc::CardLayer l;
  // The id comes from the whole-number part of the position, so layers placed at different whole
  // coordinates get different ids.
  l.id = "l" + std::to_string(int(x)) + "-" + std::to_string(int(y));
  l.code = code;
  l.x = x, l.y = y, l.width = w, l.height = h;
  l.fontSize = size;
  l.fontColor = "#ffffff";
  return l;
}
// A fixed time keeps the date and time texts, and so the rendered pixels, the same on every run.
const timefmt::CivilTime kNow{2026, 9, 21, 14, 5, 0, 0, 1};

// Returns raw pixels for comparison instead of an encoded PNG. EXPECT is used because the fatal
// ASSERT macros work only in functions returning void; on failure the result is an empty image.
image::RgbaImage render(const std::vector<hc::CardLayer>& layers, const std::string& reading = "",
                        const std::string& picture = jpeg_of(800, 600)) {
  auto img = hc::testing::render_card_image(picture, reading, "Star", "", layers, kNow);
  EXPECT_TRUE(img) << img.error();
  return img ? std::move(*img) : image::RgbaImage();
}
// The rectangle of pixels that differ from the plain card.
struct Box {
  // Starts inside out, with the minimum far beyond the card's 1200 × 1800 and the maximum at -1,
  // so the first differing pixel sets all four edges. If nothing differs, x1 and y1 stay at -1.
  long x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};
// Compares all four channels of each pixel. The loops follow the size of a, so both images must
// have the same dimensions. The edges returned are inclusive.
Box changed(const image::RgbaImage& a, const image::RgbaImage& b) {
  Box out;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      if (std::memcmp(a.at(x, y), b.at(x, y), 4) != 0) {
        out.x0 = std::min<long>(out.x0, x), out.y0 = std::min<long>(out.y0, y);
        out.x1 = std::max<long>(out.x1, x), out.y1 = std::max<long>(out.y1, y);
      }
  return out;
}

TEST(CardRenderer, PictureTextsAndFailures) {
  // The 800 × 600 picture is scaled by 1.5 across and by 3 down to fill the card.
  auto png = hc::render_card(jpeg_of(800, 600), "", "Star", "", {});
  ASSERT_TRUE(png) << png.error();
  auto info = image::probe(*png).value();
  EXPECT_EQ(std::pair(info.width, info.height), std::pair(1200u, 1800u)) << "stretched, aspect not kept";

  EXPECT_FALSE(hc::render_card("not a picture", "", "Star", "", {}));
  // The renderer applies the layer rules itself, so an unknown alignment is an error here even
  // when the caller has not checked the layers.
  auto bad = layer("%File%", 0, 0, 500, 100);
  bad.textAlign = "middle";
  EXPECT_EQ(hc::render_card(jpeg_of(80, 60), "", "Star", "", {bad}).error(), "Invalid Horoscope card layout");
  // A run of 300 letters without a space at size 60 cannot fit a 200 × 60 box. The reading is
  // refused, not cut short.
  EXPECT_EQ(hc::render_card(jpeg_of(80, 60), std::string(300, 'x') + " y", "Star", "", {layer("%Text%", 0, 0, 200, 60)})
                .error(),
            "Horoscope reading does not fit the saved card layout");

  // An empty third argument leaves out the sign and its separator, so the text starts directly
  // with the card's name.
  EXPECT_EQ(hc::layer_code_text("%Card%", "X", "", kNow), "ไพ่X");
  EXPECT_EQ(hc::layer_code_text("%Card%", "X", "สิงห์", kNow), "ราศีสิงห์ · ไพ่X");
  EXPECT_EQ(hc::layer_code_text("%Date%", "", "", kNow), "09/21/26");
  EXPECT_EQ(hc::layer_code_text("%Time24%", "", "", kNow), "14:05");
  EXPECT_EQ(hc::layer_code_text("%MediumDate%", "", "", kNow), "21 Sep 2026") << "English month whatever the locale";
  EXPECT_EQ(hc::layer_code_text("%Filenameshort%", "", "", kNow), "Horoscope");
  EXPECT_FALSE(hc::layer_code_text("%Nope%", "", "", kNow));
}

TEST(CardRenderer, OpacityRotationAndEdges) {
  const image::RgbaImage plain = render({});
  auto hidden = layer("%File%", 100, 100, 600, 120);
  hidden.opacity = 0;
  EXPECT_EQ(render({hidden}), plain) << "opacity 0 changes no pixel";

  auto solid = layer("%File%", 100, 100, 600, 120, 100);
  const image::RgbaImage drawn = render({solid});
  // The card is grey 40, so a red channel of exactly 255 can come only from the white text. One
  // such pixel is enough, and the search stops there.
  bool exact_white = false;
  for (uint32_t x = 100; x < 700 && !exact_white; ++x)
    for (uint32_t y = 100; y < 220 && !exact_white; ++y) exact_white = drawn.at(x, y)[0] == 255;
  EXPECT_TRUE(exact_white) << "opacity 100 over opaque text replaces the colour";
  const Box upright = changed(plain, drawn);
  EXPECT_GE(upright.x0, 100);
  EXPECT_LE(upright.x1, 700);

  // A 400 × 100 box turned 90°: the text runs down a 100 × 400 area around the same centre.
  auto turned = layer("%File%", 400, 850, 400, 100, 80);
  // The box's centre is (400 + 200, 850 + 50) = (600, 900). After a quarter turn it reaches 50
  // pixels to each side and 200 up and down; the limits of 51 and 201 allow one more pixel for
  // softened edges.
  turned.rotationDegrees = 90;
  const Box b = changed(plain, render({turned}));
  EXPECT_GE(b.x0, 600 - 51);
  EXPECT_LE(b.x1, 600 + 51);
  EXPECT_GE(b.y0, 900 - 201);
  EXPECT_LE(b.y1, 900 + 201);
  EXPECT_GT(b.y1 - b.y0, 150) << "taller than the unturned box";

  // The box ends exactly at x 1200 and its centre is (1050, 60). Turned by 30° its corners reach
  // about 155 pixels sideways and 118 up, to roughly x 1205 and y -58, so part of it lies outside
  // the card.
  auto edge = layer("%File%", 900, 10, 300, 100, 90);
  edge.textAlign = "right";
  edge.rotationDegrees = 30;
  const Box clipped = changed(plain, render({edge}));
  EXPECT_LE(clipped.x1, 1199);
  EXPECT_GE(clipped.y0, 0);
}

TEST(CardRenderer, ChineseReadingDrawsGlyphsNotBoxes) {
  // Missing glyphs would all draw as the same empty box; the fallback face draws each character.
  template_media::TextParams p;
  p.width = 120, p.height = 80, p.size = 60, p.colour = "#ffffff", p.family = "Noto Sans Thai";
  p.text = "新";
  const auto a = template_media::render_code_text_image(p).value();
  p.text = "机";
  const auto b = template_media::render_code_text_image(p).value();
  EXPECT_NE(a, b);
  std::size_t ink = 0;
  // Pixels are stored as four bytes in RGBA order, so starting at 3 and stepping by 4 visits the
  // alpha values. More than 300 of the 9600 pixels must be over half opaque, which rules out a
  // blank image.
  for (std::size_t i = 3; i < a.pixels.size(); i += 4) ink += a.pixels[i] > 128;
  EXPECT_GT(ink, 300u);

  auto reading = layer("%Text%", 100, 1000, 1000, 500, 44);
  const std::vector<hc::CardLayer> layers{reading, layer("%Card%", 100, 100, 1000, 120)};
  // The same order as for a real reading: the limit is worked out from the layers and the
  // language, the text is fitted to it, and then the card is drawn.
  const auto budget = hc::reading_character_limit(layers, "zh").value();
  const std::string text =
      hc::fit_reading("新的机会正在向你走来。相信自己，勇敢迎接眼前的小惊喜。", layers, budget.maxCharacters).value();
  const image::RgbaImage plain = render({});
  const Box drawn = changed(plain, render(layers, text));
  // The title's box ends at y 220, so a lowest changed row of 1000 or more must come from the
  // reading, and it must stay within that box's bottom edge at 1500.
  EXPECT_GE(drawn.y1, 1000);
  EXPECT_LE(drawn.y1, 1500);
}

}  // namespace
