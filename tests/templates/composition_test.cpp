// Composition of Templates: errors, fits and crops, rotation, corners, strokes, layers, previews.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

#include "image/codec.h"
#include "platform/process.h"
#include "templates/composition.h"
#include "templates/template_media.h"
#include "test_support.h"

namespace {

using composition::ComposeError;
using image::RgbaImage;
using templates::Json;
using templates::TemplatePackage;

// Dereferences the encoder's result without a check, so it takes pictures that are known to
// encode.
std::vector<uint8_t> png_of(const RgbaImage& img) { return *image::encode_png(img); }

// A package whose background is one transparent pixel (stretched over the canvas: no effect).
TemplatePackage package(Json doc) {
  TemplatePackage p;
  // A document that brings its own imageUrl keeps it, but the asset stored below stays under
  // assets/base.png. A test that names another path must add that entry itself.
  if (!doc.contains("imageUrl")) doc["imageUrl"] = "assets/base.png";
  p.document = std::move(doc);
  // Tests that need a visible background overwrite this entry after the call, as the templateOnTop
  // test does with its blue frame.
  p.assets["assets/base.png"] = png_of(RgbaImage(1, 1, 0, 0, 0, 0));
  return p;
}

// Holds just the geometry, so crop, rotation, stroke, opacity and actionNumber take the composer's
// defaults. Tests add those keys to the returned object before they put it into a document.
Json slot(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// The tolerance applies to each colour channel separately, while alpha must be exactly 255. The
// bytes promote to int before the subtraction, so a pixel darker than expected gives a negative
// difference rather than a wrapped one.
bool is_rgb(const RgbaImage& img, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, int tol = 0) {
  const uint8_t* p = img.at(x, y);
  return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol && p[3] == 255;
}

TEST(Composition, ErrorsAndTheirTextForms) {
  const RgbaImage photo(10, 10, 255, 0, 0, 255);
  const std::vector<std::vector<uint8_t>> one_photo = {png_of(photo)};
  struct Case {
    const char* what;
    Json doc;
    const char* text;  // expected error text form (compose_result_png)
  };
  // Photo numbers in the errors count from 1, and a slot without actionNumber takes its index + 1,
  // so the second of two plain slots asks for photo 2. The size case has both sides within 20,000,
  // but 20000 × 5001 is 100,020,000 pixels. A width of 10.0 is refused although it is whole,
  // because JSON stores it as a floating-point number. The kind is matched with its case: "QR" is
  // unsupported where "qr" draws.
  const std::vector<Case> cases = {
      {"no slots", {{"width", 100}, {"height", 100}}, "InvalidTemplate"},
      {"slots not an array", {{"width", 100}, {"height", 100}, {"slots", Json::object()}}, "InvalidTemplate"},
      {"width 5001 × 20000", {{"width", 20000}, {"height", 5001}, {"slots", Json::array()}}, "InvalidTemplate"},
      {"width 10.0", {{"width", 10.0}, {"height", 10}, {"slots", Json::array()}}, "InvalidTemplate"},
      {"second photo missing",
       {{"width", 100}, {"height", 100}, {"slots", {slot(0, 0, 10, 10), slot(10, 0, 10, 10)}}},
       "MissingPhoto(2)"},
      {"only slot takes photo 3",
       {{"width", 100},
        {"height", 100},
        {"slots", {{{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"actionNumber", 3}}}}},
       "MissingPhoto(3)"},
      {"slot index out of range",
       {{"width", 100}, {"height", 100}, {"slots", {slot(0, 0, 10, 10)}}, {"layerOrder", {"action-9"}}},
       "InvalidTemplate"},
      {"unknown image key",
       {{"width", 100}, {"height", 100}, {"slots", Json::array()}, {"layerOrder", {"image-nosuchlayer"}}},
       "InvalidTemplate"},
      {"kind video",
       {{"width", 100}, {"height", 100}, {"slots", Json::array()}, {"imageLayers", {{{"id", "v"}, {"kind", "video"}}}}},
       "UnsupportedLayer"},
      {"kind QR",
       {{"width", 100}, {"height", 100}, {"slots", Json::array()}, {"imageLayers", {{{"id", "v"}, {"kind", "QR"}}}}},
       "UnsupportedLayer"},
      {"code layer without code",
       {{"width", 100},
        {"height", 100},
        {"slots", Json::array()},
        {"imageLayers", {{{"id", "c"}, {"kind", "code"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}},
       "InvalidTemplate"},
      {"image layer without imageUrl",
       {{"width", 100},
        {"height", 100},
        {"slots", Json::array()},
        {"imageLayers", {{{"id", "i"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}},
       "InvalidTemplate"},
      {"image layer asset missing",
       {{"width", 100},
        {"height", 100},
        {"slots", Json::array()},
        {"imageLayers",
         {{{"id", "i"}, {"imageUrl", "assets/\"q\".png"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}}}}},
       "MissingAsset(\"assets/\\\"q\\\".png\")"},
      {"crop X -1 with Y 50",
       {{"width", 100},
        {"height", 100},
        {"slots", {{{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}, {"cropPositionX", -1}, {"cropPositionY", 50}}}}},
       "InvalidTemplate"},
      {"templateLayer null",
       {{"width", 100}, {"height", 100}, {"slots", Json::array()}, {"templateLayer", nullptr}},
       "InvalidTemplate"},
      {"code text over the renderer's bounds",
       {{"width", 100},
        {"height", 100},
        {"slots", Json::array()},
        {"imageLayers",
         {{{"id", "c"}, {"kind", "code"}, {"code", "x"}, {"x", 0}, {"y", 0}, {"width", 5001}, {"height", 10}}}}},
       "Image(\"Invalid code text bounds\")"},
      {"bad text colour",
       {{"width", 100},
        {"height", 100},
        {"slots", Json::array()},
        {"imageLayers",
         {{{"id", "c"},
           {"kind", "code"},
           {"code", "x"},
           {"fontColor", "#111"},
           {"x", 0},
           {"y", 0},
           {"width", 50},
           {"height", 10}}}}},
       "Image(\"Invalid text color\")"},
  };
  for (const auto& c : cases) {
    // One photo is passed in each case, so a demand for photo 2 or 3 must fail while photo 1 is
    // there.
    auto r = composition::compose_result_png(package(c.doc), one_photo);
    // Stops the test when a case composes after all, because error() below may be read only on a
    // failed result.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().to_text(), c.text) << c.what;
  }

  // The background asset itself missing, in every entry point.
  TemplatePackage bare;
  // Built without package(), which would have added the background asset. The document is
  // otherwise valid, so the missing picture is the one thing left to report.
  bare.document = {{"width", 50}, {"height", 50}, {"slots", Json::array()}, {"imageUrl", "assets/base.png"}};
  // compose_result takes one decoded picture and compute its error as a value here; the two calls
  // below check the same error through its text form.
  EXPECT_EQ(composition::compose_result(bare, photo).error(), ComposeError::missing_asset("assets/base.png"));
  EXPECT_EQ(composition::compose_result_png(bare, one_photo).error().to_text(), "MissingAsset(\"assets/base.png\")");
  EXPECT_EQ(composition::compose_template_preview(bare).error().to_text(), "MissingAsset(\"assets/base.png\")");
  (*bare.document)["imageUrl"] = "";
  EXPECT_EQ(composition::compose_result(bare, photo).error().to_text(), "MissingAsset(\"\")");
  // The same document that compose_result refused just above still gives a preview, with opaque
  // white in the middle of the 50 × 50 canvas.
  auto preview = composition::compose_template_preview(bare);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(is_rgb(*preview, 25, 25, 255, 255, 255));

  // Undecodable photo: Image with the decoder's text.
  auto bad = composition::compose_result_png(package({{"width", 10}, {"height", 10}, {"slots", {slot(0, 0, 5, 5)}}}),
                                             std::vector<std::vector<uint8_t>>{{1, 2, 3}});
  EXPECT_EQ(bad.error().to_text(), "Image(\"Unsupported image format\")");
  EXPECT_EQ(ComposeError::image("a\"b\\c\nd\x01").to_text(), "Image(\"a\\\"b\\\\c\\nd\\u{1}\")");
}

TEST(Composition, CoverFitCropsTheRightRows) {
  // 1000 × 1000 photo of ten horizontal bands, 100 rows each.
  RgbaImage photo(1000, 1000);
  // Red carries the band number in steps of 25: row 350 is in band 3 and gets 75, and the last
  // band gets 225, which still fits a byte.
  for (uint32_t y = 0; y < 1000; ++y)
    for (uint32_t x = 0; x < 1000; ++x) {
      uint8_t* p = photo.at(x, y);
      p[0] = uint8_t((y / 100) * 25);
      p[1] = 0;
      p[2] = 0;
      p[3] = 255;
    }
  // Rounding to the nearest step absorbs small changes from resampling: a red value of 70 or 80
  // still reads as band 3. Column 200 is the middle of the 400-pixel output.
  auto band_at = [](const RgbaImage& out, uint32_t y) { return int(std::lround(out.at(200, y)[0] / 25.0)); };
  Json doc = {{"width", 400}, {"height", 200}, {"slots", {slot(0, 0, 400, 200)}}};
  // Centred: scaled to 400 × 400, rows 100..299 shown; output row 40 is source row 350 (band 3).
  auto centred = composition::compose_result(package(doc), photo);
  ASSERT_TRUE(centred);
  EXPECT_EQ(band_at(*centred, 40), 3);
  // Row 170 of the output is row 270 of the scaled picture, and 270 / 0.4 = 675, which lies in
  // band 6.
  EXPECT_EQ(band_at(*centred, 170), 6);  // source row 676
  // Top-left crop: rows 0..199; output row 60 is source row 150 (band 1).
  doc["slots"][0]["cropPositionX"] = 0;
  // A crop position is a percentage of the spare length. The scaled picture has 400 − 200 = 200
  // spare rows, so Y 0 starts at row 0, the centred default at row 100 and Y 100 at row 200.
  doc["slots"][0]["cropPositionY"] = 0;
  auto top = composition::compose_result(package(doc), photo);
  ASSERT_TRUE(top);
  EXPECT_EQ(band_at(*top, 60), 1);
  EXPECT_EQ(band_at(*top, 20), 0);
  // Bottom: rows 200..399 of the scaled picture.
  doc["slots"][0]["cropPositionY"] = 100;
  // X stays 0 from the case before, which changes nothing: the scaled picture is exactly as wide
  // as the slot, so there are no spare columns to move through.
  auto bottom = composition::compose_result(package(doc), photo);
  EXPECT_EQ(band_at(*bottom, 180), 9);
  EXPECT_EQ(band_at(*bottom, 60), 6);  // source row 650
}

TEST(Composition, RotationBoundsAndOrientation) {
  // A 200 × 100 photo, top-left quarter green, rest red, in a slot at (0, 0) turned 90°.
  RgbaImage photo(200, 100, 255, 0, 0, 255);
  // The photo starts out opaque red, so swapping the red and green bytes is enough; blue stays 0
  // and alpha 255.
  for (uint32_t y = 0; y < 50; ++y)
    for (uint32_t x = 0; x < 100; ++x) {
      uint8_t* p = photo.at(x, y);
      p[0] = 0;
      p[1] = 255;
    }
  Json s = slot(0, 0, 200, 100);
  // The slot turns about its own centre (100, 50). Its 200 × 100 box becomes 100 × 200, covering x
  // 50 to 149 and y −50 to 149, which gives the bounds expected below.
  s["rotationDegrees"] = 90;
  auto out = composition::compose_result(package({{"width", 300}, {"height", 300}, {"slots", {s}}}), photo);
  ASSERT_TRUE(out);
  // The minimums start beyond the 300-pixel canvas and the maximums at 0, so the first pixel that
  // is not white sets all four.
  uint32_t minx = 999, maxx = 0, miny = 999, maxy = 0;
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 300; ++x)
      if (!is_rgb(*out, x, y, 255, 255, 255)) {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
      }
  EXPECT_EQ(minx, 50u);
  EXPECT_EQ(maxx, 149u);
  EXPECT_EQ(miny, 0u);  // the part above row 0 is cut off
  EXPECT_EQ(maxy, 149u);
  // Clockwise: the photo's top-left corner is now at the top right.
  EXPECT_TRUE(is_rgb(*out, 145, 2, 0, 255, 0));
  // Turned back into the slot, (145, 2) is local (52.5, 4.5), inside the green 100 × 50 quarter,
  // and (55, 2) is local (52.5, 94.5), below it. A counter-clockwise turn would put the green at
  // the bottom left instead.
  EXPECT_TRUE(is_rgb(*out, 55, 2, 255, 0, 0));
}

TEST(Composition, StrokePatternsOnQuarterTurnsFollowTheWholeLocalCoordinates) {
  // A 60 × 40 red slot centred at (50, 50), turned by whole quarter turns: every local coordinate
  // is a half-integer, so lx + ly is whole and each pattern boundary falls exactly on it.
  constexpr int X = 20, Y = 30, W = 60, H = 40, kStroke = 9;
  // The photo has exactly the slot's size, so no scaling or cropping can blur the comparison.
  const RgbaImage red(W, H, 255, 0, 0, 255);
  struct Turn {
    // Cosine and sine of the turn as exact whole numbers. Computed values would carry tiny errors,
    // since cos 90° is not exactly 0 in floating point, and could tip a pixel over a pattern
    // boundary.
    int degrees, c, s;
  };
  // −90 and 270 must give the same picture, and −360 the same as no turn, so negative and large
  // angles are covered along with the plain quarter turns.
  for (const char* style : {"dotted", "dashed", "fine-dotted"})
    for (Turn t : {Turn{-90, 0, -1}, Turn{90, 0, 1}, Turn{180, -1, 0}, Turn{270, 0, -1}, Turn{-360, 1, 0}}) {
      Json sl = slot(X, Y, W, H);
      sl["rotationDegrees"] = t.degrees;
      sl["strokeWidth"] = kStroke;
      sl["strokeStyle"] = style;
      sl["strokeColor"] = "#00ff00";
      auto out = composition::compose_result(package({{"width", 100}, {"height", 100}, {"slots", {sl}}}), red);
      ASSERT_TRUE(out);
      int wrong = 0;
      for (int py = 0; py < 100; ++py)
        for (int px = 0; px < 100; ++px) {
          // Twice the local coordinates, in whole numbers.
          const int dx2 = 2 * px + 1 - 2 * X - W, dy2 = 2 * py + 1 - 2 * Y - H;
          // Turns the canvas pixel back into the slot, then adds W and H to move the origin from
          // the centre to the top-left corner. Unturned, pixel (20, 30) gives dx2 = −59 and dy2 =
          // −39, so lx2 = ly2 = 1, which is local (0.5, 0.5).
          const int lx2 = dx2 * t.c + dy2 * t.s + W, ly2 = dy2 * t.c - dx2 * t.s + H;
          bool stroke = false, photo = false;
          if (lx2 >= 0 && lx2 < 2 * W && ly2 >= 0 && ly2 < 2 * H) {
            // The photo's own area begins 9 pixels in from each side. Both ranges include their
            // start and exclude their end, so neighbouring areas share no pixel.
            const bool inner =
                2 * kStroke <= lx2 && lx2 < 2 * (W - kStroke) && 2 * kStroke <= ly2 && ly2 < 2 * (H - kStroke);
            // Both doubled coordinates are odd, so their sum is even and the division is exact. P
            // runs along the diagonal, which makes the pattern continue around the corners of the
            // stroke.
            const unsigned P = unsigned(lx2 + ly2) / 2;
            const bool on = std::string_view(style) == "dotted"   ? (P & 8) == 0
                            : std::string_view(style) == "dashed" ? (P / 12) % 2 == 0
                                                                  : (P & 4) == 0;
            // In the gaps of the pattern the photo shows through, not the white canvas, so a pixel
            // inside the slot is either stroke or photo.
            stroke = !inner && on;
            photo = !stroke;
          }
          const bool ok = stroke  ? is_rgb(*out, px, py, 0, 255, 0)
                          : photo ? is_rgb(*out, px, py, 255, 0, 0)
                                  : is_rgb(*out, px, py, 255, 255, 255);
          // Wrong pixels are counted, so a broken pattern reports one number for a style and turn
          // instead of up to 10,000 messages.
          wrong += ok ? 0 : 1;
        }
      EXPECT_EQ(wrong, 0) << style << " turned " << t.degrees;
    }
}

TEST(Composition, RoundedCornersOpacityAndStrokePatterns) {
  const RgbaImage red(100, 100, 255, 0, 0, 255);
  // Circle: radius 50 on 100 × 100 (10,000 clamps to 50).
  Json circle = slot(0, 0, 100, 100);
  circle["cornerRadius"] = 10000;
  auto c = composition::compose_result(package({{"width", 100}, {"height", 100}, {"slots", {circle}}}), red);
  ASSERT_TRUE(c);
  EXPECT_TRUE(is_rgb(*c, 50, 50, 255, 0, 0));
  EXPECT_TRUE(is_rgb(*c, 14, 14, 255, 255, 255));  // centre 14.5: 50.2 from the middle
  EXPECT_TRUE(is_rgb(*c, 15, 15, 255, 0, 0));      // 15.5: 48.8
  EXPECT_TRUE(is_rgb(*c, 0, 0, 255, 255, 255));

  // Strokes of width 4 in green: along the top row P = x + 1.
  struct Case {
    const char* style;
    // Columns are picked on both sides of a pattern boundary, where an error of one pixel shows.
    std::vector<std::pair<uint32_t, bool>> top_row;  // x → stroke painted?
  };
  // P is the sum of the local pixel centre, (x + 0.5) + 0.5. For dashed, x = 11 gives 12 / 12 = 1,
  // odd and off, and x = 23 gives 24 / 12 = 2, even and on again. For dotted, x = 7 gives 8, which
  // sets bit 3 and turns the stroke off.
  const std::vector<Case> cases = {
      {"solid", {{0, true}, {15, true}, {60, true}}},
      {"dashed", {{5, true}, {10, true}, {11, false}, {22, false}, {23, true}}},  // 12 on, 12 off
      {"dotted", {{6, true}, {7, false}, {14, false}, {15, true}}},               // bit 3 of P
      {"fine-dotted", {{2, true}, {3, false}, {6, false}, {7, true}}},            // bit 2 of P
      {"wavy", {{0, true}, {15, true}}},                                          // unknown → solid
  };
  for (const auto& k : cases) {
    Json s = slot(0, 0, 100, 100);
    s["strokeWidth"] = 4;
    s["strokeStyle"] = k.style;
    s["strokeColor"] = "#00ff00";
    auto out = composition::compose_result(package({{"width", 100}, {"height", 100}, {"slots", {s}}}), red);
    ASSERT_TRUE(out);
    for (auto [x, stroke] : k.top_row)
      EXPECT_TRUE(stroke ? is_rgb(*out, x, 0, 0, 255, 0) : is_rgb(*out, x, 0, 255, 0, 0)) << k.style << " x=" << x;
    EXPECT_TRUE(is_rgb(*out, 50, 50, 255, 0, 0)) << k.style;  // inside the stroke: the photo
    EXPECT_TRUE(is_rgb(*out, 50, 4, 255, 0, 0)) << k.style;   // first row inside a 4-px stroke
  }

  // Opacity 50 with a stroke: the photo at half alpha over white, the stroke fully opaque.
  Json half = slot(0, 0, 100, 100);
  half["opacity"] = 50;
  half["strokeWidth"] = 10;
  auto h = composition::compose_result(package({{"width", 100}, {"height", 100}, {"slots", {half}}}), red);
  ASSERT_TRUE(h);
  EXPECT_TRUE(is_rgb(*h, 50, 50, 255, 127, 127));  // alpha 128: (255·127 + 127) / 255
  // Column 5 lies within the 10-pixel stroke. No strokeColor is set, so black is the default, and
  // the slot's opacity does not lighten it.
  EXPECT_TRUE(is_rgb(*h, 5, 50, 0, 0, 0));
}

TEST(Composition, TemplateOnTopShowsPhotosThroughAndStaysOpaque) {
  // Background: opaque blue frame with a transparent middle.
  RgbaImage frame(100, 100, 0, 0, 255, 255);
  // Clears alpha alone and leaves the blue in place, so a composer that ignored alpha would show
  // blue in the middle.
  for (uint32_t y = 20; y < 80; ++y)
    for (uint32_t x = 20; x < 80; ++x) frame.at(x, y)[3] = 0;
  TemplatePackage p =
      package({{"width", 100}, {"height", 100}, {"slots", {slot(0, 0, 100, 100)}}, {"templateOnTop", true}});
  // Must come after package(), which stores its transparent pixel under the same path.
  p.assets["assets/base.png"] = png_of(frame);
  auto out = composition::compose_result(p, RgbaImage(50, 50, 255, 0, 0, 255));
  ASSERT_TRUE(out);
  EXPECT_TRUE(is_rgb(*out, 50, 50, 255, 0, 0));
  EXPECT_TRUE(is_rgb(*out, 5, 5, 0, 0, 255));
  // The white canvas lies under everything, so a see-through background picture must not leave
  // holes in the result.
  EXPECT_FALSE(out->has_transparency());
  (*p.document)["templateOnTop"] = false;
  // With the flag off the frame is drawn below the slot. The photo covers the whole canvas and
  // hides it, so the corner turns from blue to red.
  EXPECT_TRUE(is_rgb(*composition::compose_result(p, RgbaImage(50, 50, 255, 0, 0, 255)), 5, 5, 255, 0, 0));
}

TEST(Composition, PhotosBySlotActionNumberAndPartialOrders) {
  const std::vector<std::vector<uint8_t>> photos = {png_of(RgbaImage(8, 8, 255, 0, 0, 255)),
                                                    png_of(RgbaImage(8, 8, 0, 255, 0, 255))};
  Json s0 = slot(0, 0, 50, 50), s1 = slot(50, 0, 50, 50);
  s0["actionNumber"] = 2;  // slot 0 shows photo 2
  TemplatePackage p = package({{"width", 100}, {"height", 50}, {"slots", {s0, s1}}});
  // This entry point takes encoded photos, one per photo number, and returns an encoded picture,
  // so the result is decoded before its pixels are read.
  auto png = composition::compose_result_png(p, photos);
  ASSERT_TRUE(png);
  auto out = image::decode(*png);
  ASSERT_TRUE(out);
  EXPECT_TRUE(is_rgb(*out, 25, 25, 0, 255, 0));
  EXPECT_TRUE(is_rgb(*out, 75, 25, 0, 255, 0));  // slot 1 (index + 1 = 2) also photo 2

  // A layerOrder naming only action-0 of three slots needs only that slot's photo.
  TemplatePackage q = package({{"width", 100},
                               {"height", 50},
                               {"slots", {slot(0, 0, 50, 50), slot(50, 0, 50, 50), slot(0, 0, 9, 9)}},
                               {"layerOrder", {"action-0", "frame-1"}}});
  // Slots 1 and 2 would need photos 2 and 3, but the order leaves them out, so one photo is
  // enough. The entry "frame-1" is skipped, unlike "action-9" or "image-nosuchlayer", which make
  // the template invalid.
  auto partial = composition::compose_result_png(q, std::span(photos).first(1));
  ASSERT_TRUE(partial) << partial.error().to_text();
  // The right half belongs to slot 1, which was not drawn, so the canvas stays white there.
  EXPECT_TRUE(is_rgb(*image::decode(*partial), 75, 25, 255, 255, 255));
}

TEST(Composition, CodeLayersUseCodeValues) {
  Json layer = {{"id", "code-1"}, {"kind", "code"}, {"code", "%Time24%"}, {"x", 10},
                {"y", 10},        {"width", 200},   {"height", 60},       {"fontColor", "#000000"}};
  Json doc = {{"width", 220}, {"height", 80}, {"slots", Json::array()}, {"imageLayers", {layer}}};
  auto literal = composition::compose_result(package(doc), RgbaImage(1, 1, 0, 0, 0, 255));
  // The key carries the percent signs, exactly as the layer's code writes it.
  doc["codeValues"] = {{"%Time24%", "14:05"}};
  auto replaced = composition::compose_result(package(doc), RgbaImage(1, 1, 0, 0, 0, 255));
  Json direct_doc = doc;
  // The reference picture writes the value straight into the layer and drops codeValues, so it
  // takes no replacement at all.
  direct_doc.erase("codeValues");
  direct_doc["imageLayers"][0]["code"] = "14:05";
  auto direct = composition::compose_result(package(direct_doc), RgbaImage(1, 1, 0, 0, 0, 255));
  ASSERT_TRUE(literal && replaced && direct);
  // Comparing whole pictures keeps the test independent of the font in use, since both are drawn
  // with the same one.
  EXPECT_EQ(*replaced, *direct);
  // Guards the comparison above: if code layers printed nothing, the three pictures would be equal
  // and that check would pass for no reason.
  EXPECT_NE(*replaced, *literal);
  // maxCharacters 0 prints nothing.
  direct_doc["imageLayers"][0]["maxCharacters"] = 0;
  auto none = composition::compose_result(package(direct_doc), RgbaImage(1, 1, 0, 0, 0, 255));
  EXPECT_EQ(*none, RgbaImage(220, 80, 255, 255, 255, 255));
}

TEST(Composition, QrLayerDecodesBackToItsText) {
  REQUIRE_AVAILABLE(platform::program_available("zbarimg"), "zbarimg not installed");
  const std::string value = "https://example.com/r/AbC123?x=1";
  Json doc = {
      {"width", 800},
      {"height", 800},
      {"slots", Json::array()},
      {"qrValue", value},
      {"imageLayers", {{{"id", "qr-1"}, {"kind", "qr"}, {"x", 100}, {"y", 100}, {"width", 600}, {"height", 600}}}}};
  // There are no slots, so an empty list of photos is enough.
  auto png = composition::compose_result_png(package(doc), {});
  ASSERT_TRUE(png) << png.error().to_text();
  test_support::TempDir dir;
  const auto file = dir.path() / "qr.png";
  {
    // The inner block closes the stream, so the bytes are on disk before the other program opens
    // the file.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }
  // With --raw zbarimg prints the decoded text without the name of the code type in front, and -q
  // drops its statistics, so the output can be compared whole.
  auto run = platform::run_process({"zbarimg", "--raw", "-q", file.string()});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  EXPECT_EQ(run->stdout_data, value + "\n");
}

TEST(Composition, PreviewScalesAndDrawsNumberedPlaceholders) {
  // The 1280 × 640 canvas is halved to 640 × 320, so this slot lands at x 320 to 639 and fills the
  // height.
  Json s = slot(640, 0, 640, 640);
  s["actionNumber"] = 4;
  s["strokeWidth"] = 20;
  s["strokeColor"] = "#ff0000";
  TemplatePackage p = package({{"width", 1280}, {"height", 640}, {"slots", {s}}});
  auto out = composition::compose_template_preview(p);
  ASSERT_TRUE(out) << out.error().to_text();
  EXPECT_EQ(out->width, 640u);
  EXPECT_EQ(out->height, 320u);
  EXPECT_TRUE(is_rgb(*out, 100, 100, 255, 255, 255));
  EXPECT_TRUE(is_rgb(*out, 340, 20, 81, 81, 81));  // placeholder grey
  EXPECT_TRUE(is_rgb(*out, 322, 100, 255, 0, 0));  // stroke scaled to 10
  // The scaled stroke covers x 320 to 329, so column 331 is already placeholder.
  EXPECT_TRUE(is_rgb(*out, 331, 100, 81, 81, 81));
  bool white_text = false;
  // Searches around the slot's centre (480, 160) and accepts one pure white pixel, since the exact
  // shape of the digit depends on the font. The area lies wholly inside the grey, so the white
  // canvas cannot satisfy it.
  for (uint32_t x = 420; x < 540; ++x)
    for (uint32_t y = 120; y < 200; ++y) white_text |= is_rgb(*out, x, y, 255, 255, 255);
  EXPECT_TRUE(white_text);  // the number 4 in the middle

  // Placeholders over 4,000,000 pixels are refused.
  TemplatePackage big = package({{"width", 4000}, {"height", 4000}, {"slots", {slot(0, 0, 4000, 4000)}}});
  // The slot has 16,000,000 pixels in the template but 640 × 640 = 409,600 after scaling, so the
  // limit must be tested on the scaled size.
  EXPECT_TRUE(composition::compose_template_preview(big));  // scaled to 640 first
  Json scaled = slot(-3, 9, 101, 7);
  scaled["cornerRadius"] = 10;
  scaled["fontSize"] = 1;
  // Halves round away from zero: −1.5 becomes −2, 4.5 becomes 5, 50.5 becomes 51 and 3.5 becomes
  // 4. The corner radius stays a floating-point 5.0, and the font size comes out as 1.0 rather
  // than 0.5.
  composition::scale_layer_for_preview(scaled, 0.5);
  EXPECT_EQ(scaled,
            Json({{"x", -2}, {"y", 5}, {"width", 51}, {"height", 4}, {"cornerRadius", 5.0}, {"fontSize", 1.0}}));
}

TEST(Composition, RoundedRectTest) {
  EXPECT_TRUE(composition::inside_rounded_rect(0, 0, 10, 10, 0));
  // The left and top edges belong to the rectangle, the right and bottom ones do not: x = 0 is
  // inside and x = 10 is outside a width of 10.
  EXPECT_FALSE(composition::inside_rounded_rect(10, 5, 10, 10, 0));
  // The corner's circle is centred at (5, 5), and (0.5, 0.5) is about 6.36 away, more than the
  // radius 5. The next point is 4.9 away and so inside.
  EXPECT_FALSE(composition::inside_rounded_rect(0.5, 0.5, 10, 10, 5));
  EXPECT_TRUE(composition::inside_rounded_rect(5, 0.1, 10, 10, 5));
  // The digits come without a leading # and in either case; one character that is not a hex digit
  // refuses the whole text.
  EXPECT_EQ(composition::parse_hex_rgb("0aFf10"), 0x0AFF10u);
  EXPECT_FALSE(composition::parse_hex_rgb("0aFf1g"));
}

}  // namespace
