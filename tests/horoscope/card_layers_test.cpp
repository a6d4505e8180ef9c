// Card layers: the JSON form with its defaults, the layer rules, and the resolution of one card's
// layout from the catalog document (shared layout, deck defaults, layer order).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_horoscope.h"
#include "horoscope/card_layers.h"

namespace {

namespace hc = horoscope_card;
using Json = nlohmann::json;
using fakes::FakeHoroscope;

// Baseline for the rule table. It is valid as it stands: 100 + 1000 ends at 1100 across, within
// 1200, and 1000 + 400 ends at 1400 down, within 1800. Fields not set here keep the struct's own
// defaults, so a case that changes one field tests that field alone.
hc::CardLayer reading_layer() {
  hc::CardLayer l;
  l.id = "reading";
  l.code = "%Text%";
  l.x = 100;
  l.y = 1000;
  l.width = 1000;
  l.height = 400;
  return l;
}

TEST(CardLayers, JsonFormAndDefaults) {
  // Just the fields without a default are given. The value 2.5 has an exact binary form, so the
  // float comparison of y below needs no tolerance.
  auto minimal = hc::read_layer(
      Json{{"id", "a"}, {"kind", "code"}, {"code", "%Date%"}, {"x", 1}, {"y", 2.5}, {"width", 3}, {"height", 4}});
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(minimal->name, "");
  EXPECT_EQ(minimal->imageUrl, "");
  EXPECT_EQ(minimal->rotationDegrees, 0);
  EXPECT_EQ(minimal->opacity, 100);
  EXPECT_EQ(minimal->fontSize, 32);
  EXPECT_EQ(minimal->fontFamily, "Noto Sans Thai");
  EXPECT_EQ(minimal->fontColor, "#f6ddb0");
  EXPECT_EQ(minimal->textAlign, "center");
  EXPECT_EQ(minimal->lineSpacing, 0);
  EXPECT_FALSE(minimal->maxCharacters);
  EXPECT_EQ(minimal->y, 2.5f);

  // An unset maxCharacters is left out of the JSON instead of being written as null or 0. Reading
  // the text back must then give an equal layer, both without the cap and with a cap of 60.
  const auto written = hc::layer_json(*minimal);
  EXPECT_FALSE(written.contains("maxCharacters"));
  // A plain nlohmann::json sorts its keys and would put "code" before "id", so this holds only
  // while layer_json returns a type that keeps insertion order.
  EXPECT_EQ(written.begin().key(), "id");
  EXPECT_EQ(hc::read_layer(Json::parse(written.dump())).value(), *minimal);
  auto capped = *minimal;
  capped.maxCharacters = 60;
  EXPECT_EQ(hc::read_layer(Json::parse(hc::layer_json(capped).dump())).value(), capped);

  // The fields y, width and height are absent too, but the error names x, the first one missing.
  // In the next check "1" is a text, and it is refused rather than converted to a number.
  EXPECT_EQ(hc::read_layer(Json{{"id", "a"}, {"kind", "code"}, {"code", "%Date%"}}).error(), "missing field `x`");
  EXPECT_EQ(
      hc::read_layer(
          Json{{"id", "a"}, {"kind", "code"}, {"code", "%Date%"}, {"x", "1"}, {"y", 2}, {"width", 3}, {"height", 4}})
          .error(),
      "invalid type: expected a number for `x`");
  // A negative cap already fails while reading, before is_valid_card_layer comes into play.
  Json negative = written;
  negative["maxCharacters"] = -1;
  EXPECT_FALSE(hc::read_layer(Json::parse(negative.dump())));
}

TEST(CardLayers, LayerRules) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(hc::CardLayer&);
    bool valid;
  };
  // Limits are tried on both sides where it matters. At x 1000 a width of 200 ends exactly on 1200
  // and passes, while 200.5 fails; y 1500 plus the baseline height of 400 gives 1900, past 1800.
  // The colour "1234567" has the right length of seven, so just the missing # can fail it. NaN
  // needs its own case because comparisons such as < and > with it are false, so a check written
  // as "below minimum or above maximum" would let it through.
  const std::vector<Case> cases = {
      {"reading layer", [](hc::CardLayer&) {}, true},
      {"kind image", [](hc::CardLayer& l) { l.kind = "image"; }, false},
      {"image url", [](hc::CardLayer& l) { l.imageUrl = "/x.png"; }, false},
      {"lower-case code", [](hc::CardLayer& l) { l.code = "%text%"; }, false},
      {"five-digit colour", [](hc::CardLayer& l) { l.fontColor = "#12345"; }, false},
      {"colour without #", [](hc::CardLayer& l) { l.fontColor = "1234567"; }, false},
      {"upper-case colour", [](hc::CardLayer& l) { l.fontColor = "#ABCDEF"; }, true},
      {"alignment", [](hc::CardLayer& l) { l.textAlign = "middle"; }, false},
      {"justify", [](hc::CardLayer& l) { l.textAlign = "justify"; }, true},
      {"max 0", [](hc::CardLayer& l) { l.maxCharacters = 0; }, false},
      {"max 501", [](hc::CardLayer& l) { l.maxCharacters = 501; }, false},
      {"max 500", [](hc::CardLayer& l) { l.maxCharacters = 500; }, true},
      {"opacity 100.5", [](hc::CardLayer& l) { l.opacity = 100.5f; }, false},
      {"rotation -360.5", [](hc::CardLayer& l) { l.rotationDegrees = -360.5f; }, false},
      {"rotation -360", [](hc::CardLayer& l) { l.rotationDegrees = -360; }, true},
      {"x 1000 width 200", [](hc::CardLayer& l) { l.x = 1000, l.width = 200; }, true},
      {"x 1000 width 200.5", [](hc::CardLayer& l) { l.x = 1000, l.width = 200.5f; }, false},
      {"width 0.5", [](hc::CardLayer& l) { l.width = 0.5f; }, false},
      {"y + height past 1800", [](hc::CardLayer& l) { l.y = 1500; }, false},
      {"NaN spacing", [](hc::CardLayer& l) { l.letterSpacing = std::nanf(""); }, false},
      {"font size 1001", [](hc::CardLayer& l) { l.fontSize = 1001; }, false},
      {"id with a dot", [](hc::CardLayer& l) { l.id = "a.b"; }, false},
      {"empty id", [](hc::CardLayer& l) { l.id.clear(); }, false},
      {"id of 65 bytes", [](hc::CardLayer& l) { l.id = std::string(65, 'a'); }, false},
      {"long family", [](hc::CardLayer& l) { l.fontFamily = std::string(101, 'f'); }, false},
  };
  for (const auto& c : cases) {
    // A new baseline for each case keeps one change from leaking into the next.
    hc::CardLayer l = reading_layer();
    c.change(l);
    EXPECT_EQ(hc::is_valid_card_layer(l), c.valid) << c.what;
  }
}

TEST(CardLayers, ResolutionOfOneCard) {
  const Json catalog = FakeHoroscope::default_catalog();
  // Reduces the layers to their ids, so that a comparison shows order and membership without the
  // other fields.
  auto ids = [](const std::vector<hc::CardLayer>& layers) {
    std::vector<std::string> out;
    for (const auto& l : layers) out.push_back(l.id);
    return out;
  };
  // No shared layout: the deck's layers in their stored order.
  EXPECT_EQ(ids(hc::resolve_card_layers(catalog, "fortune-12", "f3").value()),
            (std::vector<std::string>{"card-name", "reading", "date"}));
  // A shared layout, ordered by its layerOrder.
  EXPECT_EQ(ids(hc::resolve_card_layers(catalog, "tarot-major", "star").value()),
            (std::vector<std::string>{"reading", "title", "time"}));

  // Entries in layerOrder carry an "image-" prefix before the layer id, and the number 7 is passed
  // over without an error. The two listed layers come first, then "date", which the order does not
  // mention.
  Json c = catalog;
  c["layouts"] = Json::array({{{"deckId", "fortune-12"},
                               {"cardId", "f1"},
                               {"layerOrder", Json::array({"image-reading", 7, "image-card-name"})}}});
  EXPECT_EQ(ids(hc::resolve_card_layers(c, "fortune-12", "f1").value()),
            (std::vector<std::string>{"reading", "card-name", "date"}))
      << "defaults ordered by the shared layout, unlisted layers last";

  // A disabled deck and an unknown deck give the same error. The card error appears once the deck
  // itself has been found.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> failures = {
      {"Horoscope deck unavailable", {"retired", "old"}},
      {"Horoscope deck unavailable", {"nope", "f1"}},
      {"Horoscope card unavailable", {"fortune-12", "f99"}},
  };
  for (const auto& [want, ids_pair] : failures)
    EXPECT_EQ(hc::resolve_card_layers(catalog, ids_pair.first, ids_pair.second).error(), want);

  Json twice = catalog;
  // The catalog has three decks, and index 2 is the disabled "retired" one. Its copy lands at
  // index 3 and is switched on there, so the lookup has to go past the first deck with a matching
  // id.
  twice["decks"].push_back(twice["decks"][2]);
  twice["decks"][3]["enabled"] = true;
  EXPECT_TRUE(hc::resolve_card_layers(twice, "retired", "old")) << "a later enabled deck of that id";
  twice["decks"][3]["enabled"] = 1;
  EXPECT_FALSE(hc::resolve_card_layers(twice, "retired", "old")) << "1 is not true";

  // A deck without any default layers is told apart from one whose layers break a rule: "missing"
  // here, "Invalid" in the two cases below.
  Json bare = catalog;
  bare["decks"][0].erase("defaultImageLayers");
  EXPECT_EQ(hc::resolve_card_layers(bare, "fortune-12", "f1").error(), "Horoscope card layout missing");
  Json no_text = catalog;
  // Index 1 is the "reading" layer, so the layout is left with no place for the reading text and
  // is refused as a whole.
  no_text["decks"][0]["defaultImageLayers"].erase(1);
  EXPECT_EQ(hc::resolve_card_layers(no_text, "fortune-12", "f1").error(), "Invalid Horoscope card layout");
  Json many = catalog;
  // Three stored layers and 18 more make 21. The added ones are small, lie inside the card and
  // have distinct ids, so their number is what fails.
  for (int i = 0; i < 18; ++i)
    many["decks"][0]["defaultImageLayers"].push_back(
        FakeHoroscope::layer("x" + std::to_string(i), "%File%", 0, 0, 10, 10));
  EXPECT_EQ(hc::resolve_card_layers(many, "fortune-12", "f1").error(), "Invalid Horoscope card layout");
  EXPECT_EQ(hc::resolve_card_layers(Json::object(), "fortune-12", "f1").error(), "Horoscope decks missing");
}

}  // namespace
