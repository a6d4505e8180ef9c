// The face guide: the oval's geometry, the faces it keeps, and its document.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include <fmt/format.h>

#include "ai/face_guide.h"
#include "store/store.h"
#include "test_support.h"

namespace {

using face_swap::FaceDetection;
using face_swap::FaceRect;

// Checks the face guide from its numbers to its stored form. The scale and offset are first
// brought into range, then turned into an oval inside the picture area, and a face is kept when
// its centre lies in that oval. The same range rule applies when settings are saved and when they
// are loaded, so the expected values 1.6 and -0.3 recur in the geometry and document tests.
TEST(FaceGuideGeometry, OvalTable) {
  struct Case {
    float w, h, aspect, scale, offset;
    ai::OvalRect oval;
  };
  const float nan = std::nanf("");
  // In the first row the height 620 is 62 % of the frame height and the width 446.4 is 72 % of
  // that. The centre lies at 450, 45 % of the way down, so the top is 450 - 310 = 140 and the left
  // edge (1000 - 446.4) / 2 = 276.8. An unusable area or aspect gives an all-zero oval.
  const Case cases[] = {
      {1000, 1000, 1, 1, 0, {276.8f, 140, 446.4f, 620}},
      {1600, 900, 4.0f / 3, 1, 0, {599.12f, 126, 401.76f, 558}},     // a 1200 × 900 frame in the area
      {1600, 900, 4.0f / 3, 1, 0.3f, {599.12f, 342, 401.76f, 558}},  // top 396 held at 342
      {1000, 1000, 1, 2, 0, {168.8f, 0, 662.4f, 920}},               // 2.0 used as 1.6; capped by 92 % height
      {1000, 1000, 1, nan, -1, {276.8f, 0, 446.4f, 620}},            // NaN as 1.0, -1 as -0.3: top 150 - 310
      {640, 480, 640.0f / 480, 1, 0, {212.864f, 67.2f, 214.272f, 297.6f}},
      {640, 480, 640.0f / 480, 5, 0, {161.024f, 0, 317.952f, 441.6f}},
      {640, 480, 640.0f / 480, nan, 1, {212.864f, 182.4f, 214.272f, 297.6f}},
      {0, 480, 1, 1, 0, {}},  // no area yet: nothing is drawn
      {640, 480, nan, 1, 0, {}},
      {640, 480, 0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    ai::OvalRect r = ai::face_guide_oval_rect(c.w, c.h, c.aspect, c.scale, c.offset);
    EXPECT_NEAR(r.x, c.oval.x, 0.01f) << c.w << "x" << c.h << " scale " << c.scale << " offset " << c.offset;
    EXPECT_NEAR(r.y, c.oval.y, 0.01f) << c.w << "x" << c.h << " scale " << c.scale << " offset " << c.offset;
    EXPECT_NEAR(r.width, c.oval.width, 0.01f) << c.w << "x" << c.h << " scale " << c.scale;
    EXPECT_NEAR(r.height, c.oval.height, 0.01f) << c.w << "x" << c.h << " scale " << c.scale;
  }
}

TEST(FaceGuideGeometry, ClampingAndDefault) {
  EXPECT_EQ(ai::clamp_face_guide_settings(5, -5), (ai::FaceGuideSettings{1.6f, -0.3f}));
  // Infinity takes the default offset 0, not the upper limit 0.3: only finite values are held at a
  // limit.
  EXPECT_EQ(ai::clamp_face_guide_settings(std::nanf(""), INFINITY), (ai::FaceGuideSettings{1.0f, 0.0f}));
  EXPECT_TRUE(ai::is_default_face_guide(std::nanf(""), 0));
  EXPECT_FALSE(ai::is_default_face_guide(1, 0.05f));
}

TEST(FaceGuideFilter, KeepsFacesInsideTheGuide) {
  const FaceRect corner{0, 0, 50, 50};
  const FaceDetection photo{{corner, {450, 400, 100, 100}, {750, 400, 100, 100}, {500, 450, 0, 10}}, 1000, 1000};
  // The default guide keeps every face, also one in a corner.
  EXPECT_EQ(ai::faces_inside_face_guide(photo, 1, 0), photo);
  // Scale 1.2: ellipse centred at (500, 450), semi-axes 267.84 × 372; a face centred there stays,
  // one centred at (800, 450) goes, and a face of width 0 is never kept.
  FaceDetection kept = ai::faces_inside_face_guide(photo, 1.2f, 0);
  EXPECT_EQ(kept.faces, (std::vector<FaceRect>{{450, 400, 100, 100}}));
  EXPECT_EQ(kept.width, 1000u);
  // The centre counts, not the edges: x is 233 + 10 = 243, 257 from the middle and inside 267.84.
  // In the next check it is 770, 270 away and just outside.
  EXPECT_TRUE(ai::face_centre_inside_ellipse({500 - 267, 440, 20, 20}, 500, 450, 267.84f, 372));
  EXPECT_FALSE(ai::face_centre_inside_ellipse({500 + 260, 440, 20, 20}, 500, 450, 267.84f, 372));
  EXPECT_FALSE(ai::face_centre_inside_ellipse({490, 440, 20, 20}, 500, 450, std::nanf(""), 372));
  // No usable picture size: nothing kept.
  EXPECT_TRUE(ai::faces_inside_face_guide({photo.faces, 1000, 0}, 1.2f, 0).faces.empty());
  EXPECT_TRUE(ai::faces_inside_oval(photo.faces, {0, 0, 0, 100}).empty());
  // Given the default oval directly, the filter does drop faces; keeping them all is a special
  // case of faces_inside_face_guide.
  EXPECT_EQ(ai::faces_inside_oval(photo.faces, {276.8f, 140, 446.4f, 620}).size(), 1u);
}

TEST(FaceGuideDocument, LoadSaveAndLimits) {
  test_support::TempDataDir data;
  // No document: the defaults, and reading creates nothing.
  EXPECT_EQ(ai::load_face_guide_settings().value(), ai::FaceGuideSettings{});
  const auto path = ai::face_guide_settings_path().value();
  EXPECT_EQ(path, data.data_dir() / "face-guide.json");
  EXPECT_FALSE(store::get_setting_opt(path).has_value());

  ASSERT_TRUE(ai::save_face_guide_settings(5, -5));
  EXPECT_EQ(store::get_setting_opt(path).value(), "{\"scale\":1.6,\"offsetY\":-0.3}");
  EXPECT_EQ(ai::load_face_guide_settings().value(), (ai::FaceGuideSettings{1.6f, -0.3f}));
  ASSERT_TRUE(ai::save_face_guide_settings(1, 0));
  // Default values are written out like any others; the document is not removed.
  EXPECT_EQ(store::get_setting_opt(path).value(), "{\"scale\":1.0,\"offsetY\":0.0}");
  EXPECT_EQ(ai::face_guide_document_text(1.25f, 0.1f), "{\"scale\":1.25,\"offsetY\":0.1}");

  // A missing key takes its default, an unknown key is ignored and a number out of range is held
  // at its limit. A repeated key, a wrong type or a top level that is not an object is an error.
  // The expected text is scale/offset, where 1.0 prints as 1.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"offsetY\":0.1}", "1/0.1"},
      {"{\"scale\":1.2,\"other\":[1]}", "1.2/0"},
      {"{\"scale\":9}", "1.6/0"},
      {"{\"scale\":1.2,\"scale\":1.3}", "error"},
      {"[1.0]", "error"},
      {"{\"scale\":\"1.2\"}", "error"},
      {"{", "error"},
  };
  for (const auto& [text, want] : cases) {
    ASSERT_TRUE(store::put_setting(path, text));
    auto loaded = ai::load_face_guide_settings();
    std::string got = loaded ? fmt::format("{}/{}", loaded->scale, loaded->offset_y) : "error";
    EXPECT_EQ(got, want) << text;
  }
  std::string big = "{\"scale\":1.2}";
  // The document has 13 bytes, so 4,084 spaces bring it to 4,097, one over the limit.
  big.insert(1, std::string(4097 - big.size(), ' '));
  ASSERT_TRUE(store::put_setting(path, big));
  EXPECT_EQ(ai::load_face_guide_settings().error().text, "Face guide settings are too large");
  big.erase(1, 1);  // 4,096 bytes still load
  ASSERT_TRUE(store::put_setting(path, big));
  EXPECT_EQ(ai::load_face_guide_settings().value().scale, 1.2f);
}

}  // namespace
