// Tone recipe documents: the reading rules, the range check, and load and save through the store.
#include "studio/tone_recipe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "store/store.h"
#include "test_support.h"

namespace studio_store {
namespace {

// Must stay lower-case: LoadAndSave compares the path made from its upper-case spelling with the
// path made from this one.
constexpr const char* kId = "0b6f6a52-3f0e-4d7e-9a61-1d2f3c4b5a69";

// Covers what the reader itself refuses: wrong types, wrong lengths, repeated keys and numbers
// that do not fit. Whether a value is sensible is left to validate_recipe.
TEST(StudioRecipe, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    // When this is empty the message is not compared, as for the truncated document at the end of
    // the table, where only the failure counts.
    const char* error_part;  // a piece of the reader's message
  };
  // A mixer value of 101 is read here although the range check refuses it, while 128 already fails
  // at reading. Integer fields go by how the number is written: 50.0 and 1e1 are refused even
  // though their values are whole. Unlike the settings document, an unknown key is skipped.
  const Case cases[] = {
      {R"({})", true, ""},
      {R"({"exposure":1.5,"unknown":[1,2]})", true, ""},
      {R"({"color_mixer":[[101,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]]})", true, ""},
      {R"({"color_mixer":[[128,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]]})", false, "128"},
      {R"({"color_mixer":[[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]]})", false, "length 7"},
      {R"({"color_mixer":[[0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]]})", false, "length 2"},
      {R"({"tone_curve":[25,50]})", false, "length 2"},
      {R"({"tone_curve":[25,50,256]})", false, "256"},
      {R"({"tone_curve":[25,50.0,75]})", false, "floating point"},
      {R"({"sharpening":1e1})", false, "floating point"},
      {R"({"noise_reduction":-1})", false, "-1"},
      {R"({"exposure":1,"exposure":2})", false, "duplicate field `exposure`"},
      {R"({"brush":{"radius":0.05,"radius":0.06}})", false, "duplicate field `radius`"},
      {R"({"exposure":null})", false, "null"},
      {R"({"brush":{"points":[[0.5]]}})", false, "length 1"},
      {R"({"linear_masks":[{"enabled":1}]})", false, "enabled"},
      {R"([1,2])", false, "ToneRecipe"},
      {R"({"exposure":)", false, ""},
  };
  for (const auto& c : cases) {
    auto r = recipe_from_json(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r && *c.error_part) {
      EXPECT_NE(r.error().text.find(c.error_part), std::string::npos) << r.error().text;
    }
  }

  // One key is enough: the fields left out keep their defaults, including those inside the brush.
  // 1.5 is exact in binary, so comparing whole recipes with == is sound.
  auto only = recipe_from_json(R"({"exposure":1.5})");
  ASSERT_TRUE(only);
  ToneRecipe want;
  want.exposure = 1.5f;
  EXPECT_EQ(*only, want);
  EXPECT_EQ(only->tone_curve, (std::array<std::uint8_t, 3>{25, 50, 75}));
  EXPECT_EQ(only->brush.radius, 0.04f);

  // A mask that gives only its exposure is read as disabled, centred and half the size, so a
  // stored mask has no effect until it says enabled.
  auto mask = recipe_from_json(R"({"radial_masks":[{"exposure":1}]})");
  ASSERT_TRUE(mask);
  ASSERT_EQ(mask->radial_masks.size(), 1u);
  const ExposureMask& m = mask->radial_masks[0];
  EXPECT_FALSE(m.enabled);
  EXPECT_EQ(m.x, 0.5f);
  EXPECT_EQ(m.y, 0.5f);
  EXPECT_EQ(m.size, 0.5f);
  EXPECT_EQ(m.feather, 0.5f);
  EXPECT_EQ(m.angle, 0.0f);
}

// Each case starts from a default recipe and makes one edit, so a refusal can only come from that
// edit. The pairs sit on both sides of a limit and show that the limits themselves are allowed.
TEST(StudioRecipe, RangeCheck) {
  using Edit = void (*)(ToneRecipe&);
  // A plain function pointer, so the lambdas in the table cannot capture anything; each one spells
  // out its own values.
  struct Case {
    const char* what;
    Edit edit;
    bool ok;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  (void)nan;
  const Case cases[] = {
      {"exposure 5", [](ToneRecipe& r) { r.exposure = 5; }, true},
      {"exposure -5", [](ToneRecipe& r) { r.exposure = -5; }, true},
      {"exposure 5.01", [](ToneRecipe& r) { r.exposure = 5.01f; }, false},
      {"exposure NaN", [](ToneRecipe& r) { r.exposure = std::numeric_limits<float>::quiet_NaN(); }, false},
      {"tint infinite", [](ToneRecipe& r) { r.tint = std::numeric_limits<float>::infinity(); }, false},
      {"contrast -100", [](ToneRecipe& r) { r.contrast = -100; }, true},
      {"saturation 100.5", [](ToneRecipe& r) { r.saturation = 100.5f; }, false},
      {"curve 100",
       [](ToneRecipe& r) {
         // Equal neighbours are accepted, so the curve may have a flat part.
         r.tone_curve = {0, 100, 100};
       },
       true},
      {"curve 101",
       [](ToneRecipe& r) {
         r.tone_curve = {0, 101, 100};
       },
       false},
      {"sharpening 101", [](ToneRecipe& r) { r.sharpening = 101; }, false},
      {"mixer 101", [](ToneRecipe& r) { r.color_mixer[2][1] = 101; }, false},
      {"mixer -100", [](ToneRecipe& r) { r.color_mixer[7][2] = -100; }, true},
      {"brush radius 0.01", [](ToneRecipe& r) { r.brush.radius = 0.01f; }, true},
      {"brush radius 0.15", [](ToneRecipe& r) { r.brush.radius = 0.15f; }, true},
      {"brush radius 0.009", [](ToneRecipe& r) { r.brush.radius = 0.009f; }, false},
      {"brush radius 0.151", [](ToneRecipe& r) { r.brush.radius = 0.151f; }, false},
      {"brush exposure -5.5", [](ToneRecipe& r) { r.brush.exposure = -5.5f; }, false},
      {"512 points",
       [](ToneRecipe& r) {
         // The second coordinate is 1.0, so this case also shows that a point on the picture's
         // edge is inside the range.
         r.brush.points.assign(512, {0.5f, 1.0f});
       },
       true},
      {"513 points",
       [](ToneRecipe& r) {
         r.brush.points.assign(513, {0.5f, 0.5f});
       },
       false},
      {"point outside",
       [](ToneRecipe& r) {
         r.brush.points = {{1.01f, 0.5f}};
       },
       false},
      {"mask size 0.05",
       [](ToneRecipe& r) {
         r.linear_masks.resize(1);
         // Masks have a lower limit on size, which tone_reference.h relies on when it divides by
         // the size.
         r.linear_masks[0].size = 0.05f;
       },
       true},
      {"mask size 0.049",
       [](ToneRecipe& r) {
         r.linear_masks.resize(1);
         r.linear_masks[0].size = 0.049f;
       },
       false},
      {"angle 180",
       [](ToneRecipe& r) {
         r.linear_masks.resize(1);
         r.linear_masks[0].angle = 180;
       },
       true},
      {"angle -180",
       [](ToneRecipe& r) {
         r.radial_masks.resize(1);
         r.radial_masks[0].angle = -180;
       },
       true},
      {"angle 181",
       [](ToneRecipe& r) {
         r.radial_masks.resize(1);
         r.radial_masks[0].angle = 181;
       },
       false},
      {"mask feather 1.5",
       [](ToneRecipe& r) {
         r.radial_masks.resize(1);
         r.radial_masks[0].feather = 1.5f;
       },
       false},
      {"disabled mask still checked",
       [](ToneRecipe& r) {
         r.radial_masks.resize(1);
         // The mask is left disabled and has no effect on the picture, yet its tint of 200 still
         // makes the recipe invalid.
         r.radial_masks[0].tint = 200;
       },
       false},
      {"5 linear + 3 radial",
       [](ToneRecipe& r) {
         // The limit of eight counts both lists together: 5 + 3 passes and 5 + 4 fails, although
         // neither list is longer than five.
         r.linear_masks.resize(5);
         r.radial_masks.resize(3);
       },
       true},
      {"5 linear + 4 radial",
       [](ToneRecipe& r) {
         r.linear_masks.resize(5);
         r.radial_masks.resize(4);
       },
       false},
  };
  for (const auto& c : cases) {
    ToneRecipe r;
    c.edit(r);
    auto v = validate_recipe(r);
    EXPECT_EQ(v.has_value(), c.ok) << c.what;
    if (!v) {
      EXPECT_EQ(v.error().text, "Invalid Studio adjustments") << c.what;
    }
  }
}

TEST(StudioRecipe, WritesKeysInOrderAndReadsBackEqual) {
  ToneRecipe r;
  // The whole text is fixed, so a reordered key or a changed default shows up here. Float fields
  // keep a decimal point when whole (0.0), integer fields have none, and the brush writes
  // saturation last while the recipe itself writes it third.
  EXPECT_EQ(recipe_to_json(r),
            R"({"exposure":0.0,"contrast":0.0,"saturation":0.0,"highlights":0.0,"shadows":0.0,"whites":0.0,)"
            R"("blacks":0.0,"temperature":0.0,"tint":0.0,"tone_curve":[25,50,75],"color_mixer":[[0,0,0],[0,0,0],)"
            R"([0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0]],"sharpening":0,"noise_reduction":0,)"
            R"("linear_masks":[],"radial_masks":[],"brush":{"points":[],"radius":0.04,"exposure":0.0,)"
            R"("contrast":0.0,"highlights":0.0,"shadows":0.0,"whites":0.0,"blacks":0.0,"temperature":0.0,)"
            R"("tint":0.0,"saturation":0.0}})");
  // Values such as -1.3 and -33.3 have no exact binary form. The writer must give digits that read
  // back to the same float and stay short: -33.3f widened to double would print as
  // -33.29999923706055, which the text check below would catch.
  r.exposure = -1.3f;
  r.color_mixer[4] = {-100, 7, 100};
  r.sharpening = 12;
  ExposureMask m;
  m.enabled = true;
  m.invert = true;
  m.angle = -33.3f;
  m.feather = 0.1f;
  r.linear_masks = {m};
  // The second mask is left at its defaults, so the round trip also covers a mask that nobody
  // edited.
  r.radial_masks = {m, ExposureMask{}};
  r.brush.points = {{0.1f, 0.7f}, {1.0f, 0.0f}};
  r.brush.saturation = 0.3f;
  const std::string text = recipe_to_json(r);
  EXPECT_NE(text.find(R"("angle":-33.3,"feather":0.1,"invert":true)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("points":[[0.1,0.7],[1.0,0.0]])"), std::string::npos) << text;
  auto back = recipe_from_json(text);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, r);
}

// All steps use the one file at *key. After the first save, r is what that file must still hold
// whenever a later save is refused.
TEST(StudioRecipe, LoadAndSave) {
  test_support::TempDataDir data;
  const auto root = data.data_dir() / "studio-originals";
  auto key = recipe_path(root, "acct", "event-1", kId);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, root / "acct" / "event-1" / "recipes" / (std::string(kId) + ".json"));
  auto upper = recipe_path(root, "acct", "event-1", "0B6F6A52-3F0E-4D7E-9A61-1D2F3C4B5A69");
  ASSERT_TRUE(upper);
  // Both spellings of an ID must lead to one file, or a recipe saved under one would not be found
  // under the other.
  EXPECT_EQ(*upper, *key);  // written lower-case
  EXPECT_FALSE(recipe_path(root, "acct", "event-1", "abc"));
  auto bad_event = recipe_path(root, "acct", "event.1", kId);
  ASSERT_FALSE(bad_event);
  EXPECT_EQ(bad_event.error().text, "Invalid Studio account or Event");

  // Nothing stored: the default recipe; "{}" likewise.
  auto none = load_recipe(root, "acct", "event-1", kId);
  // A missing file is not an error, so a caller needs no separate check for an image that was
  // never adjusted.
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, ToneRecipe{});
  ASSERT_TRUE(store::put_setting(*key, "{}"));
  EXPECT_EQ(*load_recipe(root, "acct", "event-1", kId), ToneRecipe{});

  ToneRecipe r;
  r.shadows = 42;
  r.brush.points = {{0.25f, 0.75f}};
  ASSERT_TRUE(save_recipe(r, root, "acct", "event-1", kId));
  auto loaded = load_recipe(root, "acct", "event-1", kId);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, r);

  // An invalid recipe is refused and leaves the stored one.
  ToneRecipe bad = r;
  // Far outside the ±100 that contrast allows. The load afterwards shows that the check comes
  // before the file is touched.
  bad.contrast = 300;
  auto refused = save_recipe(bad, root, "acct", "event-1", kId);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Invalid Studio adjustments");
  EXPECT_EQ(*load_recipe(root, "acct", "event-1", kId), r);

  // 512 points of long decimals and eight masks make a valid recipe whose text is over the limit:
  // refused on save (it could never be loaded).
  ToneRecipe big = r;
  // r brings one point along. Without this the loop would end at 513 points and the recipe would
  // fail for its point count, not its size.
  big.brush.points.clear();
  // 512 points is the most a recipe may hold, so the length has to come from the digits. Values
  // near 0.00001 with a changing factor take many characters each and stay within 0 to 1.
  for (int i = 0; i < 512; ++i)
    big.brush.points.emplace_back(1.2345678e-5f * (1.0f + float(i) * 1e-3f), 9.8765432e-6f * (1.0f + float(i) * 1e-3f));
  big.linear_masks.resize(8);
  // These two checks leave size as the only reason for the refusal: the recipe is valid, and its
  // text is longer than kMaxRecipeBytes.
  ASSERT_TRUE(validate_recipe(big));
  ASSERT_GT(recipe_to_json(big).size(), kMaxRecipeBytes);
  auto too_big = save_recipe(big, root, "acct", "event-1", kId);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().text, "Studio recipe too large");
  EXPECT_EQ(*load_recipe(root, "acct", "event-1", kId), r);

  // A stored document of exactly 16384 bytes is read; one more byte is refused before parsing.
  std::string doc = R"({"exposure":1.0})";
  // The padding goes inside the braces as whitespace, so the document has the full size and still
  // means exposure 1.
  doc.insert(1, std::string(kMaxRecipeBytes - doc.size(), ' '));
  ASSERT_EQ(doc.size(), kMaxRecipeBytes);
  ASSERT_TRUE(store::put_setting(*key, doc));
  auto exact = load_recipe(root, "acct", "event-1", kId);
  ASSERT_TRUE(exact) << exact.error().text;
  EXPECT_EQ(exact->exposure, 1.0f);
  // One leading space is also legal JSON, so nothing but the byte count can refuse this document.
  ASSERT_TRUE(store::put_setting(*key, " " + doc));
  auto over = load_recipe(root, "acct", "event-1", kId);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "Studio recipe too large");

  // Parsed but out of range; and a document that does not parse.
  ASSERT_TRUE(store::put_setting(*key, R"({"color_mixer":[[101,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],[0,0,0],)"
                                       R"([0,0,0],[0,0,0]]})"));
  // Loading runs the range check as well, so a file written around save_recipe cannot bring in a
  // mixer value of 101.
  EXPECT_EQ(load_recipe(root, "acct", "event-1", kId).error().text, "Invalid Studio adjustments");
  ASSERT_TRUE(store::put_setting(*key, R"({"exposure":1,"exposure":1})"));
  // The reader's own message reaches the caller unchanged, unlike a range failure, which has one
  // fixed text.
  EXPECT_EQ(load_recipe(root, "acct", "event-1", kId).error().text, "duplicate field `exposure`");
}

}  // namespace
}  // namespace studio_store
