// The Template document's readers, layer keys, drawing order and shot counts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "templates/template_model.h"

namespace {

using templates::Json;

// Slots without actionNumber, all in the same place: the tests that use them depend only on how
// many there are.
Json slots(int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back({{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  return a;
}

TEST(TemplateModel, DrawingOrderTable) {
  // The third layer has no id, so no key can be made for it and it must not appear in any order.
  const Json layers_ab = Json::array({{{"id", "a"}}, {{"id", "b"}}, {{"name", "no id"}}});
  struct Case {
    const char* what;
    Json doc;
    std::vector<std::string> order;
  };
  // Without a usable layerOrder the list is built: template, one action key per slot index, then
  // the image keys in array order. A stored list keeps its own order, but template is taken out
  // and put first, and only the first of equal keys stays: image-a, template, action-0, image-a
  // becomes template, image-a, action-0. Only a real boolean true moves template to the end.
  const std::vector<Case> cases = {
      {"default order",
       {{"slots", slots(2)}, {"imageLayers", layers_ab}},
       {"template", "action-0", "action-1", "image-a", "image-b"}},
      {"default order, template on top",
       {{"slots", slots(2)}, {"imageLayers", layers_ab}, {"templateOnTop", true}},
       {"action-0", "action-1", "image-a", "image-b", "template"}},
      {"templateOnTop not a boolean", {{"slots", slots(1)}, {"templateOnTop", "true"}}, {"template", "action-0"}},
      {"stored template ignored, repeats dropped",
       {{"slots", slots(1)}, {"layerOrder", {"image-a", "template", "action-0", "image-a"}}},
       {"template", "image-a", "action-0"}},
      {"logo, template, action-0 twice",
       {{"slots", slots(1)}, {"layerOrder", {"image-logo", "template", "action-0", "action-0"}}},
       {"template", "image-logo", "action-0"}},
      {"empty array gives the default", {{"slots", slots(1)}, {"layerOrder", Json::array()}}, {"template", "action-0"}},
      {"not an array gives the default", {{"slots", slots(1)}, {"layerOrder", "action-0"}}, {"template", "action-0"}},
      {"only non-texts and template: nothing but the background",
       {{"slots", slots(2)}, {"layerOrder", {1, nullptr, "template"}}},
       {"template"}},
      {"unknown texts stay (composition skips them)",
       {{"slots", slots(1)}, {"layerOrder", {"banner", "action-0"}}},
       {"template", "banner", "action-0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(templates::drawing_order(c.doc), c.order) << c.what;

  // The editor's list: the stored array even when empty, never "template".
  EXPECT_TRUE(templates::editor_layer_order({{"slots", slots(2)}, {"layerOrder", Json::array()}}).empty());
  // The default here is the slot keys alone, whereas drawing_order would put template in front of
  // them.
  EXPECT_EQ(templates::editor_layer_order({{"slots", slots(2)}}), (std::vector<std::string>{"action-0", "action-1"}));
  EXPECT_EQ(templates::editor_layer_order({{"layerOrder", {"template", "image-x"}}}),
            std::vector<std::string>{"image-x"});
}

TEST(TemplateModel, ActionKeys) {
  // An empty index means that the key names no slot.
  struct Case {
    const char* key;
    std::optional<uint64_t> index;
  };
  // One plus sign and leading zeros are accepted, so action-1, action-+1 and action-01 all name
  // slot 1, and comparing the texts is not the same as comparing slots. The largest 64-bit value
  // still parses; one more gives no index instead of wrapping round to 0.
  for (const Case c :
       {Case{"action-0", 0}, Case{"action-+1", 1}, Case{"action-01", 1}, Case{"action-", {}}, Case{"action-+", {}},
        Case{"action--1", {}}, Case{"action-1a", {}}, Case{"action-x", {}}, Case{"action- 1", {}}, Case{"slot-1", {}},
        Case{"action-18446744073709551615", UINT64_MAX}, Case{"action-18446744073709551616", {}}})
    EXPECT_EQ(templates::parse_action_key(c.key), c.index) << c.key;
}

TEST(TemplateModel, ListCleanUps) {
  // Removing slot 1 of three.
  std::vector<Json> out;
  // An empty result means that the entry goes. Keys below the removed slot stay, its own key
  // disappears, and higher ones move down by one, so action-2 becomes action-1. Entries that are
  // not valid action keys, even the number 7, pass through unchanged.
  for (const Json& e : Json::array({"action-0", "action-1", "action-2", "image-a", 7, "action-x"}))
    if (auto r = templates::renumber_action_key(1, e)) out.push_back(*r);
  EXPECT_EQ(Json(out), Json::array({"action-0", "action-1", "image-a", 7, "action-x"}));

  std::vector<std::string> keys = {"image-a", "action-0", "image-a", "image-ab"};
  // Takes the bare id but removes every image- key made from it. The whole key must match, so
  // image-ab stays.
  templates::remove_formatted_id(keys, "a");
  EXPECT_EQ(keys, (std::vector<std::string>{"action-0", "image-ab"}));

  std::vector<std::string> dup = {"x", "y", "x", "z", "y"};
  std::set<std::string> seen = {"z"};
  // Drops an id that is in the set or came earlier in the list: x and y stay, the second x is a
  // repeat, z was in the set, and the last y is a repeat. The order of the rest is kept.
  templates::drop_ids_in_set(dup, seen);
  EXPECT_EQ(dup, (std::vector<std::string>{"x", "y"}));
}

TEST(TemplateModel, ShotCountTable) {
  struct Case {
    const char* what;
    Json doc;
    uint64_t count;
  };
  // The count is the highest photo number that any slot asks for, not the number of slots or of
  // different photos. A slot without a whole actionNumber takes its position plus one: 2.0 at
  // index 0 counts as 1, and the empty slot after it as 2. A slots array, even an empty one, hides
  // shotCount, and the result is never below 1.
  const std::vector<Case> cases = {
      {"no slots, shotCount 3", {{"shotCount", 3}}, 3},
      {"no slots, no shotCount", Json::object(), 1},
      {"empty slots beats shotCount", {{"slots", Json::array()}, {"shotCount", 4}}, 1},
      {"actionNumber 0 and 5", {{"slots", {{{"actionNumber", 0}}, {{"actionNumber", 5}}}}}, 5},
      {"2.0 and none count by position", {{"slots", {{{"actionNumber", 2.0}}, Json::object()}}}, 2},
      {"1, 1, 2", {{"slots", {{{"actionNumber", 1}}, {{"actionNumber", 1}}, {{"actionNumber", 2}}}}}, 2},
      {"two without actionNumber", {{"slots", {Json::object(), Json::object()}}}, 2},
      {"shotCount 0", {{"shotCount", 0}}, 1},
      {"index 2 without actionNumber takes photo 3",
       {{"slots", {{{"actionNumber", 1}}, {{"actionNumber", 1}}, Json::object()}}},
       3},
  };
  for (const auto& c : cases) EXPECT_EQ(templates::template_shot_count(c.doc), c.count) << c.what;
}

TEST(TemplateModel, TemplatesThatFitTheCaptures) {
  // The count must be stored as an integer: 2.0 is refused like a missing count, although it
  // equals the two captures.
  const Json list = Json::array({{{"id", "t2"}, {"effectiveShotCount", 2}},
                                 {{"id", "t3"}, {"effectiveShotCount", 3}},
                                 {{"id", "tf"}, {"effectiveShotCount", 2.0}},
                                 {{"id", "tn"}},
                                 {{"id", "dup"}, {"effectiveShotCount", 5}},
                                 {{"id", "dup"}, {"effectiveShotCount", 1}}});
  EXPECT_TRUE(templates::template_fits_captures(list, 2, "t2"));
  EXPECT_FALSE(templates::template_fits_captures(list, 2, "t3"));
  EXPECT_FALSE(templates::template_fits_captures(list, 2, "tf"));
  EXPECT_FALSE(templates::template_fits_captures(list, 2, "tn"));
  EXPECT_FALSE(templates::template_fits_captures(list, 2, "dup"));  // the first entry decides
  EXPECT_FALSE(templates::template_fits_captures(list, 2, "missing"));
}

TEST(TemplateModel, PlacementReadingRules) {
  const Json base = {{"x", -5}, {"y", 7}, {"width", 300}, {"height", 200}};
  auto p = templates::read_placement(base);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, -5);
  EXPECT_EQ(p->opacity, 100);

  // Changes a copy of base, so no case sees the change made by another.
  auto with = [&](const char* k, Json v) {
    Json r = base;
    r[k] = std::move(v);
    return templates::read_placement(r);
  };
  // Position and size are required: a wrong type, or a size of zero or less, rejects the whole
  // placement. A negative position is allowed, as the -5 in base shows.
  EXPECT_FALSE(with("x", 10.0));  // not an integer
  EXPECT_FALSE(with("width", 0));
  EXPECT_FALSE(with("width", -3));
  EXPECT_FALSE(with("height", "200"));
  // From here on a bad optional value never rejects the placement; it is limited or replaced by a
  // default.
  EXPECT_EQ(with("opacity", 50.5)->opacity, 50.5);
  EXPECT_EQ(with("opacity", 250)->opacity, 100);
  // The smaller side is 200, so the radius is cut from 10000 to 100.
  EXPECT_EQ(with("cornerRadius", 10000)->corner_radius, 100);  // half of the smaller side
  EXPECT_EQ(with("strokeWidth", 500)->stroke_width, 100u);
  // Too large a width is cut to 100, but one that is not an integer counts as no stroke at all.
  EXPECT_EQ(with("strokeWidth", 2.5)->stroke_width, 0u);
  EXPECT_EQ(with("strokeColor", "#00ff00")->stroke_rgb, 0x00FF00u);
  // Only six hex digits after the hash are read; the short form and the one with alpha both give
  // black.
  EXPECT_EQ(with("strokeColor", "#0f0")->stroke_rgb, 0u);
  EXPECT_EQ(with("strokeColor", "#00ff00ff")->stroke_rgb, 0u);
  // Style names are case-sensitive, and an unknown one gives a solid line.
  EXPECT_EQ(with("strokeStyle", "Dashed")->stroke_style, templates::StrokeStyle::Solid);
  EXPECT_EQ(with("strokeStyle", "fine-dotted")->stroke_style, templates::StrokeStyle::FineDotted);

  // 20000 by 5000 is exactly 100,000,000 pixels and passes; one more row is too much.
  EXPECT_TRUE(templates::read_placement({{"x", 0}, {"y", 0}, {"width", 20000}, {"height", 5000}}));
  EXPECT_FALSE(templates::read_placement({{"x", 0}, {"y", 0}, {"width", 20000}, {"height", 5001}}));

  templates::CropPosition cp;
  EXPECT_EQ(templates::read_crop({{"cropPositionX", 50}}, cp), templates::CropRead::Centred);
  // A missing coordinate is noticed before the range is checked, so -1 on its own still means
  // centred. Only when both are present can a bad value make the crop invalid; 0 and 100 are both
  // allowed.
  EXPECT_EQ(templates::read_crop({{"cropPositionX", -1}}, cp), templates::CropRead::Centred);
  EXPECT_EQ(templates::read_crop({{"cropPositionX", 0}, {"cropPositionY", 101}}, cp), templates::CropRead::Invalid);
  EXPECT_EQ(templates::read_crop({{"cropPositionX", 0}, {"cropPositionY", 100}}, cp), templates::CropRead::Positioned);

  // An unknown text is an unsupported kind, but a kind that is not text at all is read as an
  // image.
  EXPECT_EQ(templates::layer_kind({{"kind", "QR"}}), templates::LayerKind::Unsupported);
  EXPECT_EQ(templates::layer_kind({{"kind", 3}}), templates::LayerKind::Image);
  EXPECT_EQ(templates::read_code_style({{"maxCharacters", 900}}).max_characters, 500u);
  // A negative limit becomes the maximum of 500, not zero.
  EXPECT_EQ(templates::read_code_style({{"maxCharacters", -1}}).max_characters, 500u);
  // Counts characters, not bytes: the three kept here take 3 + 1 + 3 = 7 bytes.
  EXPECT_EQ(templates::utf8_prefix("ก ข ค", 3), "ก ข");
}

}  // namespace
