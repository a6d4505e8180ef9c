#pragma once
// The text layers of a printable card (1200 × 1800 px, origin top left): the record and its JSON
// form, the rule that makes a layer valid, the seven text codes, and the resolution of one card's
// layout from the catalog document (its shared layout, else its deck's default layers).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "horoscope/catalog.h"

namespace horoscope_card {

inline constexpr float kCardWidth = 1200;
inline constexpr float kCardHeight = 1800;
inline constexpr std::size_t kMaxLayers = 20;
inline constexpr std::string_view kReadingCode = "%Text%";

std::string default_font_family();
std::string default_text_align();
std::string default_font_color();

struct CardLayer {
  std::string id;
  std::string name;
  std::string kind = "code";
  std::string code;
  std::string imageUrl;
  float x = 0, y = 0, width = 0, height = 0;
  float rotationDegrees = 0;
  float opacity = 100;
  float fontSize = 32;
  std::string fontFamily = default_font_family();
  std::string fontColor = default_font_color();
  std::string textAlign = default_text_align();
  float letterSpacing = 0;
  float lineSpacing = 0;
  std::optional<std::uint32_t> maxCharacters;
  bool operator==(const CardLayer&) const = default;
};

// The seven codes in their usual order.
const std::vector<std::string_view>& text_codes();
bool is_text_code(std::string_view code);

nlohmann::ordered_json layer_json(const CardLayer& layer);
nlohmann::ordered_json layers_json(const std::vector<CardLayer>& layers);
// Keys in any order, unknown keys ignored; a missing required key, a repeated key or a wrong type
// gives the reader's text. Not validated.
horoscope::Result<CardLayer> read_layer(const nlohmann::json& value);
horoscope::Result<std::vector<CardLayer>> read_layers(const nlohmann::json& value);

bool is_valid_card_layer(const CardLayer& layer);
bool has_text_layer(const std::vector<CardLayer>& layers);
bool has_invalid_id_character(std::string_view id);
// 1..20 valid layers with at least one reading layer.
bool is_valid_layout(const std::vector<CardLayer>& layers);

// The first element of `layouts` whose deckId and cardId are these texts.
const nlohmann::json* find_card_layout(const nlohmann::json& layouts, std::string_view deck_id,
                                       std::string_view card_id);
horoscope::Result<std::vector<CardLayer>> resolve_card_layers(const nlohmann::json& catalog, std::string_view deck_id,
                                                              std::string_view card_id);

}  // namespace horoscope_card

namespace horoscope {
// The reading layers ("%Text%") in list order.
std::vector<std::reference_wrapper<const horoscope_card::CardLayer>> find_text_placeholder_layers(
    const std::vector<horoscope_card::CardLayer>& layers);
}  // namespace horoscope
