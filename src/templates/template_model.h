#pragma once
// The Template document: a generic JSON object (keys kept in ascending byte order, as
// nlohmann::json does), read leniently at the point of use. This header is the one place that
// knows its keys, types, defaults and bounds, and the layer-key and shot-count rules; the
// template store, the editor, composition and the results code include it.
//
// Reading rules (everywhere):
//  - an integer field takes only a JSON number written without fraction or exponent;
//  - a number field takes any JSON number (as double);
//  - a text field takes only a JSON string;
//  - a value of the wrong type counts as missing (default applies, or the reader fails).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json_box.h"

namespace templates {

using Json = nlohmann::json;

// A Template package held in memory: the document and its asset files by exact path text
// ("assets/base.png").
struct TemplatePackage {
  json_box::JsonBox document = json_box::JsonBox::object();
  std::map<std::string, std::vector<uint8_t>, std::less<>> assets;

  const std::vector<uint8_t>* find_asset(std::string_view path) const {
    auto it = assets.find(path);
    return it == assets.end() ? nullptr : &it->second;
  }
};

inline constexpr int64_t kMaxSide = 20'000;
inline constexpr uint64_t kMaxArea = 100'000'000;
// What QR layers encode when the Template has no `qrValue` (32 characters).
inline constexpr std::string_view kSampleQrValue = "https://example.com/boothdesk-qr";

// ---- lenient field readers (obj need not be an object: then every field is missing)
std::optional<int64_t> read_i64(const Json& obj, std::string_view key);    // integer, signed 64-bit
std::optional<uint64_t> read_u64(const Json& obj, std::string_view key);   // integer ≥ 0
std::optional<double> read_number(const Json& obj, std::string_view key);  // any number
const std::string* read_text(const Json& obj, std::string_view key);
std::optional<bool> read_bool(const Json& obj, std::string_view key);
// Number of Unicode scalar values in UTF-8 text, and the first n of them.
size_t utf8_length(std::string_view text);
std::string utf8_prefix(std::string_view text, size_t n);

// "#RRGGBB" pieces: the six characters after '#' → 0xRRGGBB, nothing if any is not a hex digit.
std::optional<uint32_t> parse_hex_rgb(std::string_view six);
// A whole colour text: exactly 7 characters, '#' and six hex digits.
std::optional<uint32_t> parse_colour(std::string_view text);

enum class StrokeStyle { Solid, Dashed, Dotted, FineDotted };

// The placement record of the template layer, a slot or an image layer, with its bounds applied.
struct Placement {
  int64_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  double rotation_degrees = 0;
  double opacity = 100;       // clamped to 0..100
  double corner_radius = 0;   // clamped to 0..min(W, H)/2
  uint32_t stroke_width = 0;  // at most min(W, H) div 2
  StrokeStyle stroke_style = StrokeStyle::Solid;
  uint32_t stroke_rgb = 0x000000;  // invalid colour texts give black
};
// Nothing when x, y are not integers, width/height not integers 1..20000 or their area over 100,000,000.
std::optional<Placement> read_placement(const Json& record);
Json full_canvas_record(uint32_t width, uint32_t height);

// Crop keys of a photo slot: none (centred), or both, each 0..100.
struct CropPosition {
  double x = 50, y = 50;
};
enum class CropRead { Centred, Positioned, Invalid };
CropRead read_crop(const Json& slot, CropPosition& out);

// The photo number of a slot: its positive integer `actionNumber`, else its index + 1.
uint64_t slot_action_number(const Json& slot, size_t index);

enum class LayerKind { Image, Code, Qr, Unsupported };
// "image" when `kind` is missing or not a text; exact lower-case names only.
LayerKind layer_kind(const Json& layer);

// Code layer parameters with their defaults.
struct CodeStyle {
  std::string family = "Sarabun";
  float size = 40;
  std::string colour = "#111111";
  std::string align = "center";
  float letter_spacing = 0;
  float line_spacing = 0;
  uint64_t max_characters = 500;  // capped at 500
};
CodeStyle read_code_style(const Json& layer);

// ---- layer keys ("template", "action-<n>", "image-<id>")
inline constexpr std::string_view kTemplateKey = "template";
// A slot key: "action-", optional '+', one or more decimal digits fitting 64 bits.
std::optional<uint64_t> parse_action_key(std::string_view key);
std::string action_key(uint64_t index);
std::string image_key(std::string_view id);

// The text elements of a layerOrder array except "template" (non-texts skipped).
std::vector<std::string> collect_string_values(const Json& list);
inline std::vector<std::string> layer_keys_from_list(const Json& list) { return collect_string_values(list); }
// The default order: action-0 … action-<n-1>, then image-<id> for every layer with a text id.
std::vector<std::string> collect_action_ids(size_t slot_count, const Json& image_layers);
inline std::vector<std::string> default_layer_keys(size_t slot_count, const Json& image_layers) {
  return collect_action_ids(slot_count, image_layers);
}
// Removes in place every key already in `seen`, adding each kept key to it.
void drop_ids_in_set(std::vector<std::string>& keys, std::set<std::string>& seen);
// Removes every "image-<id>".
void remove_formatted_id(std::vector<std::string>& keys, std::string_view id);
// The drawing order of composition: stored order (non-empty array) or the default, repeats
// dropped, then "template" first, or last when `templateOnTop` is true.
std::vector<std::string> drawing_order(const Json& doc);
// The editor's effective order: the stored array (even empty) or the default; never "template".
std::vector<std::string> editor_layer_order(const Json& doc);
// One layerOrder element after removing slot `removed`: nothing for that slot's key,
// "action-<n-1>" for a later slot, the element unchanged otherwise. (The editor's
// renumber_action_key / renumber_after_slot_removal: it uses this one rather than a copy.)
std::optional<Json> renumber_action_key(uint64_t removed, const Json& element);

// ---- shot count
// The number of photos a Template needs (at least 1); the editor's template_shot_count and the
// local list's effectiveShotCount.
uint64_t template_shot_count(const Json& doc);
// The first list entry with this id when its `effectiveShotCount` is an integer ≥ 0 not above `photos`.
std::optional<Json> template_fits_captures(const Json& list, uint64_t photos, std::string_view template_id);

}  // namespace templates
