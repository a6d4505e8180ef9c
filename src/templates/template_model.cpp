/*
 * Turns loosely typed Template JSON into checked values. Small field readers fetch one key and
 * treat a value of the wrong type as missing; the placement, crop, code-style and layer-kind
 * readers build on them with defaults and limits. A second group makes and parses layer keys,
 * assembles the drawing and editor orders from them, and derives the photo count. No call changes
 * the document it is given or leaves state behind for the next, so the functions need no
 * particular order.
 */
#include "templates/template_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace templates {

namespace {
// The pointer refers into obj, so it is good only while that document lives and is not altered.
const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}
}  // namespace

std::optional<int64_t> read_i64(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // nlohmann::json stores parsed non-negative integers as unsigned and negative ones as signed, so
  // both forms are handled. An unsigned value above 9223372036854775807 gives nothing instead of
  // wrapping to a negative.
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(u);
  }
  return v->get<int64_t>();
}

std::optional<uint64_t> read_u64(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  // A signed value can still be non-negative when the document was built in code from an int, so
  // the sign decides: 5 passes, -5 gives nothing.
  const int64_t s = v->get<int64_t>();
  if (s < 0) return std::nullopt;
  return uint64_t(s);
}

std::optional<double> read_number(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Returns a pointer into obj, not a copy, which lets callers tell a missing field (null) from an
// empty text.
const std::string* read_text(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_string()) return nullptr;
  return &v->get_ref<const std::string&>();
}

std::optional<bool> read_bool(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters: "é"
  // is C3 A9 and adds one.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string utf8_prefix(std::string_view text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut falls just before the lead byte of character n + 1, so a multi-byte character is
      // not split; a text of n characters or fewer comes back whole.
      if (count == n) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::optional<uint32_t> parse_hex_rgb(std::string_view six) {
  if (six.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (char c : six) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    // Each digit pushes the earlier ones up four bits, so "1A2b3C" ends as 0x1A2B3C.
    v = v << 4 | uint32_t(d);
  }
  return v;
}

std::optional<uint32_t> parse_colour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  return parse_hex_rgb(text.substr(1));
}

std::optional<Placement> read_placement(const Json& r) {
  auto x = read_i64(r, "x"), y = read_i64(r, "y");
  auto w = read_i64(r, "width"), h = read_i64(r, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  if (*w < 1 || *w > kMaxSide || *h < 1 || *h > kMaxSide) return std::nullopt;
  // Both sides are at most 20000 here, so the product cannot overflow. 20000 × 5000 just passes,
  // 20000 × 5001 does not.
  if (uint64_t(*w) * uint64_t(*h) > kMaxArea) return std::nullopt;
  Placement p;
  p.x = *x;
  p.y = *y;
  p.width = uint32_t(*w);
  p.height = uint32_t(*h);
  // The radius and stroke limits follow the shorter side. For 101 × 300 the radius may reach 50.5,
  // while integer division holds the stroke to 50.
  const uint32_t min_side = std::min(p.width, p.height);
  p.rotation_degrees = read_number(r, "rotationDegrees").value_or(0.0);
  p.opacity = std::clamp(read_number(r, "opacity").value_or(100.0), 0.0, 100.0);
  p.corner_radius = std::clamp(read_number(r, "cornerRadius").value_or(0.0), 0.0, min_side * 0.5);
  // A negative or fractional strokeWidth reads as missing and becomes 0, whereas a bad x or width
  // above rejects the whole record.
  p.stroke_width = uint32_t(std::min<uint64_t>(read_u64(r, "strokeWidth").value_or(0), min_side / 2));
  if (const std::string* s = read_text(r, "strokeStyle")) {
    if (*s == "dashed")
      p.stroke_style = StrokeStyle::Dashed;
    else if (*s == "dotted")
      p.stroke_style = StrokeStyle::Dotted;
    else if (*s == "fine-dotted")
      p.stroke_style = StrokeStyle::FineDotted;
  }
  if (const std::string* c = read_text(r, "strokeColor")) p.stroke_rgb = parse_colour(*c).value_or(0);
  return p;
}

Json full_canvas_record(uint32_t width, uint32_t height) {
  return Json{{"x", 0}, {"y", 0}, {"width", width}, {"height", height}};
}

CropRead read_crop(const Json& slot, CropPosition& out) {
  auto cx = read_number(slot, "cropPositionX"), cy = read_number(slot, "cropPositionY");
  // One coordinate without the other counts as no crop; `out` is written only when both are in
  // range.
  if (!cx || !cy) return CropRead::Centred;
  if (!(*cx >= 0 && *cx <= 100 && *cy >= 0 && *cy <= 100)) return CropRead::Invalid;
  out.x = *cx;
  out.y = *cy;
  return CropRead::Positioned;
}

uint64_t slot_action_number(const Json& slot, size_t index) {
  auto n = read_u64(slot, "actionNumber");
  // Zero, negative and non-integer numbers fall back to the position, so the slot at index 2 then
  // takes photo 3.
  return n && *n > 0 ? *n : uint64_t(index) + 1;
}

LayerKind layer_kind(const Json& layer) {
  const std::string* k = read_text(layer, "kind");
  if (!k || *k == "image") return LayerKind::Image;
  if (*k == "code") return LayerKind::Code;
  if (*k == "qr") return LayerKind::Qr;
  return LayerKind::Unsupported;
}

CodeStyle read_code_style(const Json& layer) {
  CodeStyle s;
  if (const std::string* v = read_text(layer, "fontFamily")) s.family = *v;
  if (auto v = read_number(layer, "fontSize")) s.size = float(*v);
  if (const std::string* v = read_text(layer, "fontColor")) s.colour = *v;
  if (const std::string* v = read_text(layer, "textAlign")) s.align = *v;
  if (auto v = read_number(layer, "letterSpacing")) s.letter_spacing = float(*v);
  if (auto v = read_number(layer, "lineSpacing")) s.line_spacing = float(*v);
  // A negative value reads as missing and gives 500, but an explicit 0 stays 0.
  s.max_characters = std::min<uint64_t>(read_u64(layer, "maxCharacters").value_or(500), 500);
  return s;
}

std::optional<uint64_t> parse_action_key(std::string_view key) {
  constexpr std::string_view prefix = "action-";
  if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = key.substr(prefix.size());
  // The size check above guarantees a first character here; the emptiness check after it catches
  // "action-+".
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap: 18446744073709551615 is accepted, and
    // the same number ending in 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string action_key(uint64_t index) { return "action-" + std::to_string(index); }
std::string image_key(std::string_view id) { return "image-" + std::string(id); }

std::vector<std::string> collect_string_values(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& v : list)
    if (v.is_string() && v.get_ref<const std::string&>() != kTemplateKey) out.push_back(v.get<std::string>());
  return out;
}

std::vector<std::string> collect_action_ids(size_t slot_count, const Json& image_layers) {
  std::vector<std::string> out;
  out.reserve(slot_count);
  // Slot keys carry the zero-based index, not the photo number from actionNumber.
  for (size_t i = 0; i < slot_count; ++i) out.push_back(action_key(i));
  if (image_layers.is_array())
    for (const Json& layer : image_layers)
      if (const std::string* id = read_text(layer, "id")) out.push_back(image_key(*id));
  return out;
}

void drop_ids_in_set(std::vector<std::string>& keys, std::set<std::string>& seen) {
  std::vector<std::string> kept;
  kept.reserve(keys.size());
  // insert copies k into `seen` before the move empties it. The first occurrence stays in place
  // and later repeats go.
  for (auto& k : keys)
    if (seen.insert(k).second) kept.push_back(std::move(k));
  keys = std::move(kept);
}

void remove_formatted_id(std::vector<std::string>& keys, std::string_view id) {
  const std::string key = image_key(id);
  std::erase(keys, key);
}

namespace {
std::vector<std::string> default_order(const Json& doc) {
  const Json* slots = member(doc, "slots");
  const Json* layers = member(doc, "imageLayers");
  // A named empty array lets both branches below yield a reference, so the document's layer array
  // is not copied.
  static const Json kEmpty = Json::array();
  return collect_action_ids(slots && slots->is_array() ? slots->size() : 0,
                            layers && layers->is_array() ? *layers : kEmpty);
}
}  // namespace

std::vector<std::string> drawing_order(const Json& doc) {
  const Json* order = member(doc, "layerOrder");
  // A non-empty array holding only "template" or non-texts yields no keys and does not fall back
  // to the default, so the template alone is drawn.
  std::vector<std::string> keys =
      order && order->is_array() && !order->empty() ? collect_string_values(*order) : default_order(doc);
  std::set<std::string> seen;
  drop_ids_in_set(keys, seen);
  // Where "template" stood in the stored order has no effect, since collect_string_values has
  // already left it out.
  if (read_bool(doc, "templateOnTop").value_or(false))
    keys.emplace_back(kTemplateKey);
  else
    keys.insert(keys.begin(), std::string(kTemplateKey));
  return keys;
}

std::vector<std::string> editor_layer_order(const Json& doc) {
  const Json* order = member(doc, "layerOrder");
  // Repeated keys stay in this list, unlike in drawing_order.
  if (order && order->is_array()) return collect_string_values(*order);
  return default_order(doc);
}

std::optional<Json> renumber_action_key(uint64_t removed, const Json& element) {
  if (!element.is_string()) return element;
  auto k = parse_action_key(element.get_ref<const std::string&>());
  if (!k) return element;
  if (*k == removed) return std::nullopt;
  // With slot 1 removed, "action-2" becomes "action-1" and "action-0" stays. k is above `removed`,
  // so the subtraction cannot go below zero.
  if (*k > removed) return Json(action_key(*k - 1));
  return element;
}

uint64_t template_shot_count(const Json& doc) {
  const Json* slots = member(doc, "slots");
  uint64_t n = 1;
  if (slots && slots->is_array()) {
    if (!slots->empty()) {
      // The highest photo number counts, not the number of slots: three slots using photos 1, 1
      // and 2 need 2. An empty array keeps n at 1, and shotCount is read only when `slots` is not
      // an array.
      n = 0;
      for (size_t i = 0; i < slots->size(); ++i) n = std::max(n, slot_action_number((*slots)[i], i));
    }
  } else {
    n = read_u64(doc, "shotCount").value_or(1);
  }
  return n == 0 ? 1 : n;
}

std::optional<Json> template_fits_captures(const Json& list, uint64_t photos, std::string_view template_id) {
  if (!list.is_array()) return std::nullopt;
  for (const Json& entry : list) {
    const std::string* id = read_text(entry, "id");
    if (!id || *id != template_id) continue;
    auto need = read_u64(entry, "effectiveShotCount");
    // A match that needs too many photos ends the search; a later entry with the same id is not
    // tried.
    if (need && *need <= photos) return entry;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace templates
