/*
 * Converts layer records to and from JSON, checks them against the card's limits, and picks one
 * card's layers out of the catalog document. Reading and checking are separate steps: read_layer
 * looks only at presence and types, is_valid_card_layer at the values. resolve_card_layers finds
 * the deck, the card and the layout, runs both steps on the layers and then sorts them. The first
 * failure ends the work and comes back as the error text of the Result.
 */
#include "horoscope/card_layers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/textutil.h"
#include "horoscope/json_fields.h"

namespace horoscope_card {

namespace jf = horoscope::json_fields;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {
using horoscope::fail;

constexpr std::string_view kRequired[] = {"id", "kind", "code", "x", "y", "width", "height"};
}  // namespace

std::string default_font_family() { return "Noto Sans Thai"; }
std::string default_text_align() { return "center"; }
std::string default_font_color() { return "#f6ddb0"; }

// Built once, on the first call; the views point at string literals, so they stay valid for the
// whole run.
const std::vector<std::string_view>& text_codes() {
  static const std::vector<std::string_view> codes{"%Text%",       "%Card%", "%Date%",         "%Time24%",
                                                   "%MediumDate%", "%File%", "%Filenameshort%"};
  return codes;
}

bool is_text_code(std::string_view code) {
  const auto& c = text_codes();
  return std::find(c.begin(), c.end(), code) != c.end();
}

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// output.
ordered_json layer_json(const CardLayer& l) {
  ordered_json j;
  j["id"] = l.id;
  j["name"] = l.name;
  j["kind"] = l.kind;
  j["code"] = l.code;
  j["imageUrl"] = l.imageUrl;
  j["x"] = l.x;
  j["y"] = l.y;
  j["width"] = l.width;
  j["height"] = l.height;
  j["rotationDegrees"] = l.rotationDegrees;
  j["opacity"] = l.opacity;
  j["fontSize"] = l.fontSize;
  j["fontFamily"] = l.fontFamily;
  j["fontColor"] = l.fontColor;
  j["textAlign"] = l.textAlign;
  j["letterSpacing"] = l.letterSpacing;
  j["lineSpacing"] = l.lineSpacing;
  // No limit is written as an absent key, not as null; read_layer takes both to mean no limit, so
  // a layer survives the round trip.
  if (l.maxCharacters) j["maxCharacters"] = *l.maxCharacters;
  return j;
}

ordered_json layers_json(const std::vector<CardLayer>& layers) {
  // Starting from array() makes an empty list come out as [] and not null, which read_layers would
  // refuse.
  ordered_json a = ordered_json::array();
  for (const auto& l : layers) a.push_back(layer_json(l));
  return a;
}

horoscope::Result<CardLayer> read_layer(const json& v) {
  if (!v.is_object()) return fail("invalid type: expected an object for a layer");
  // Every required key is looked for before any type is checked, so a layer that lacks "y" and has
  // a number for "id" reports the missing "y".
  for (auto key : kRequired)
    if (!v.contains(key)) return fail(jf::missing(key));
  CardLayer l;
  // Each field still holds its CardLayer default here and is handed to text_or as the fallback.
  for (auto [key, field] : {std::pair{"id", &l.id},
                            {"name", &l.name},
                            {"kind", &l.kind},
                            {"code", &l.code},
                            {"imageUrl", &l.imageUrl},
                            {"fontFamily", &l.fontFamily},
                            {"fontColor", &l.fontColor},
                            {"textAlign", &l.textAlign}}) {
    auto t = jf::text_or(v, key, *field);
    if (!t) return fail(t.error());
    *field = std::move(*t);
  }
  // An absent number keeps its default, such as opacity 100 or fontSize 32. A null is a wrong type
  // here, unlike for maxCharacters below.
  for (auto [key, field] : {std::pair{"x", &l.x},
                            {"y", &l.y},
                            {"width", &l.width},
                            {"height", &l.height},
                            {"rotationDegrees", &l.rotationDegrees},
                            {"opacity", &l.opacity},
                            {"fontSize", &l.fontSize},
                            {"letterSpacing", &l.letterSpacing},
                            {"lineSpacing", &l.lineSpacing}}) {
    auto it = v.find(key);
    if (it == v.end()) continue;
    if (!it->is_number()) return fail(jf::wrong_type("a number", key));
    *field = static_cast<float>(it->get<double>());
  }
  if (auto it = v.find("maxCharacters"); it != v.end() && !it->is_null()) {
    // The unsigned test refuses -1 and 5.0. The upper bound comes before the cast because
    // 4294967296 would otherwise wrap to 0. A plain 0 passes here and is refused by
    // is_valid_card_layer.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return fail(jf::wrong_type("a non-negative whole number", "maxCharacters"));
    l.maxCharacters = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  return l;
}

// One bad layer fails the whole list. An empty array reads as an empty list, which is_valid_layout
// then refuses.
horoscope::Result<std::vector<CardLayer>> read_layers(const json& v) {
  if (!v.is_array()) return fail("invalid type: expected an array of layers");
  std::vector<CardLayer> out;
  for (const auto& item : v) {
    auto l = read_layer(item);
    if (!l) return fail(l.error());
    out.push_back(std::move(*l));
  }
  return out;
}

// False for an empty id, so callers must test for emptiness themselves. The explicit ranges keep
// the test to ASCII in every locale.
bool has_invalid_id_character(std::string_view id) {
  return std::any_of(id.begin(), id.end(), [](char c) {
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  });
}

bool is_valid_card_layer(const CardLayer& l) {
  if (l.kind != "code" || !is_text_code(l.code)) return false;
  // The id is limited in bytes, which equal characters because only ASCII ids pass; the name is
  // measured by utf8_length. An image URL of any kind makes the layer invalid.
  if (l.id.empty() || l.id.size() > 64 || textutil::utf8_length(l.name) > 100 || !l.imageUrl.empty() ||
      has_invalid_id_character(l.id))
    return false;
  // This must come before the range tests: each comparison with NaN is false, so a NaN would slip
  // through conditions that are written as rejections. It is also the only limit on the two
  // spacings.
  for (float f :
       {l.x, l.y, l.width, l.height, l.rotationDegrees, l.opacity, l.fontSize, l.letterSpacing, l.lineSpacing})
    if (!std::isfinite(f)) return false;
  // The box is tested as it lies before rotation. With x 700 and width 500 the right edge is 1200
  // and passes; x 701 fails. A turned box may therefore reach past the card, and the renderer
  // clips it there.
  const float right = l.x + l.width, bottom = l.y + l.height;
  if (right > kCardWidth || bottom > kCardHeight || l.width > kCardWidth || l.height > kCardHeight || l.x < 0 ||
      l.y < 0 || l.width < 1 || l.height < 1)
    return false;
  if (l.opacity < 0 || l.opacity > 100 || l.fontSize < 1 || l.fontSize > 1000 || std::fabs(l.rotationDegrees) > 360)
    return false;
  if (l.fontFamily.size() > 100) return false;
  // Only the form #rrggbb passes. The length test runs first, so the index and the begin() + 1
  // after it are in range.
  if (l.fontColor.size() != 7 || l.fontColor[0] != '#' ||
      !std::all_of(l.fontColor.begin() + 1, l.fontColor.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
    return false;
  if (l.textAlign != "left" && l.textAlign != "center" && l.textAlign != "right" && l.textAlign != "justify")
    return false;
  return !l.maxCharacters || (*l.maxCharacters >= 1 && *l.maxCharacters <= 500);
}

bool has_text_layer(const std::vector<CardLayer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const CardLayer& l) { return l.code == kReadingCode; });
}

bool is_valid_layout(const std::vector<CardLayer>& layers) {
  return !layers.empty() && layers.size() <= kMaxLayers && has_text_layer(layers) &&
         std::all_of(layers.begin(), layers.end(), is_valid_card_layer);
}

// The result points into `layouts`, so that document must outlive it. Elements of the wrong shape
// are skipped, and null means no match or no array.
const json* find_card_layout(const json& layouts, std::string_view deck_id, std::string_view card_id) {
  if (!layouts.is_array()) return nullptr;
  for (const auto& l : layouts) {
    if (!l.is_object()) continue;
    auto d = l.find("deckId"), c = l.find("cardId");
    if (d != l.end() && c != l.end() && d->is_string() && c->is_string() &&
        d->get_ref<const std::string&>() == deck_id && c->get_ref<const std::string&>() == card_id)
      return &l;
  }
  return nullptr;
}

horoscope::Result<std::vector<CardLayer>> resolve_card_layers(const json& catalog, std::string_view deck_id,
                                                              std::string_view card_id) {
  // contains() has to precede each [] here, since operator[] on a const json with an absent key is
  // undefined behaviour.
  if (!catalog.is_object() || !catalog.contains("decks") || !catalog["decks"].is_array())
    return fail("Horoscope decks missing");
  const json* deck = nullptr;
  // A disabled deck doesn't end the search, so a later enabled entry with the same id is still
  // found. Disabled and unknown decks end in the same error.
  for (const auto& d : catalog["decks"]) {
    if (!d.is_object()) continue;
    auto id = d.find("id"), enabled = d.find("enabled");
    if (id != d.end() && id->is_string() && id->get_ref<const std::string&>() == deck_id && enabled != d.end() &&
        enabled->is_boolean() && enabled->get<bool>()) {
      deck = &d;
      break;
    }
  }
  if (!deck) return fail("Horoscope deck unavailable");
  bool card_found = false;
  if (auto cards = deck->find("cards"); cards != deck->end() && cards->is_array())
    for (const auto& c : *cards)
      if (c.is_object() && c.contains("id") && c["id"].is_string() &&
          c["id"].get_ref<const std::string&>() == card_id) {
        card_found = true;
        break;
      }
  if (!card_found) return fail("Horoscope card unavailable");

  const json* shared = catalog.contains("layouts") ? find_card_layout(catalog["layouts"], deck_id, card_id) : nullptr;
  const json* source = nullptr;
  // A shared layout without imageLayers falls back to the deck's defaults, yet its layerOrder
  // still sorts them below. If imageLayers is there but isn't an array, read_layers fails and the
  // defaults aren't tried.
  if (shared && shared->contains("imageLayers"))
    source = &(*shared)["imageLayers"];
  else if (deck->contains("defaultImageLayers"))
    source = &(*deck)["defaultImageLayers"];
  if (!source) return fail("Horoscope card layout missing");
  auto layers = read_layers(*source);
  if (!layers) return fail(layers.error());
  if (!is_valid_layout(*layers)) return fail("Invalid Horoscope card layout");

  if (shared && shared->contains("layerOrder") && (*shared)["layerOrder"].is_array()) {
    const json& order = (*shared)["layerOrder"];
    // The sort key is the position of "image-" plus the id in layerOrder, or the list's size when
    // it isn't there, which puts unlisted layers last. With order [image-b, image-a], the layers
    // a, c, b get keys 1, 2, 0 and end up as b, a, c.
    auto key = [&](const CardLayer& l) {
      const std::string want = "image-" + l.id;
      for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].is_string() && order[i].get_ref<const std::string&>() == want) return i;
      return order.size();
    };
    // Stability keeps unlisted layers, which share one key, in their stored order. The result
    // matters because the renderer paints in list order.
    std::stable_sort(layers->begin(), layers->end(),
                     [&](const CardLayer& a, const CardLayer& b) { return key(a) < key(b); });
  }
  return layers;
}

}  // namespace horoscope_card

namespace horoscope {
// The references point into `layers`, so the vector must outlive the result and must not be
// resized meanwhile.
std::vector<std::reference_wrapper<const horoscope_card::CardLayer>> find_text_placeholder_layers(
    const std::vector<horoscope_card::CardLayer>& layers) {
  std::vector<std::reference_wrapper<const horoscope_card::CardLayer>> out;
  for (const auto& l : layers)
    if (l.code == horoscope_card::kReadingCode) out.emplace_back(l);
  return out;
}
}  // namespace horoscope
