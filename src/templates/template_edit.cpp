/*
 * Carries out the edits of an open template session directly on its JSON document. Most editing
 * functions follow one path: resolve the slot or layer, check the arguments, then write, so that a
 * refusal comes before the first write. Selection-based edits find their target through
 * `selected_key` and `selected_slot`, and end in the same setters that callers can use with an
 * explicit index or id. Slots are identified by their position in `slots`, so adding, duplicating
 * or removing one must keep `layerOrder`, the selection and `shotCount` in step. Undo and redo
 * move whole documents between two stacks and rely on a snapshot being taken before the edit.
 */
#include "templates/template_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace template_edit {

namespace {

// One shared list that lives as long as the program, so the readers below can return a reference
// even when the document has no such array.
const Json& empty_list() {
  static const Json list = Json::array();
  return list;
}

// The pointer leads into the document's own array. It must not be kept across an edit that adds or
// erases slots or replaces the document.
Json* slot_at(TemplateEditor& e, std::size_t index) {
  auto it = e.document->find("slots");
  if (it == e.document->end() || !it->is_array() || index >= it->size()) return nullptr;
  return &(*it)[index];
}

// The cast only removes the const that the lookup adds; the editor passed in here is itself
// mutable.
Json* image_layer_by_id(TemplateEditor& e, std::string_view id) { return const_cast<Json*>(find_image_layer(e, id)); }

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

// Overflow needs both operands to have the same sign, so the sign of b alone tells which limit was
// passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return r;
}

bool is_stroke_style(std::string_view s) {
  return s == "solid" || s == "dashed" || s == "dotted" || s == "fine-dotted";
}
bool is_text_align(std::string_view s) { return s == "left" || s == "center" || s == "right" || s == "justify"; }
bool is_colour(std::string_view s) { return templates::parse_colour(s).has_value(); }

// Replaces the whole stored list, so callers must pass the complete order and not just the changed
// part.
void write_layer_order(TemplateEditor& e, const std::vector<std::string>& order) {
  Json list = Json::array();
  for (const auto& k : order) list.push_back(k);
  (*e.document)["layerOrder"] = std::move(list);
}

// The selected slot index, or the selected image layer's id, by the selection rule of the
// selection-based operations: an "image-" key names a layer, anything else the selected slot.
struct Target {
  // Null when the selection matches nothing; callers must test it before apply_box, which
  // dereferences it for image layers.
  Json* layer = nullptr;
  // Set only when an image layer was really found, so its presence is what tells an image target
  // from a slot target.
  std::optional<std::string> image_id;
};
// For a key without the prefix, the slot comes from `selected_slot` and not from the number in the
// key. The two fields therefore have to be changed together.
Target selected_target(TemplateEditor& e) {
  Target t;
  if (e.selected_key.starts_with("image-")) {
    std::string id = e.selected_key.substr(6);
    t.layer = image_layer_by_id(e, id);
    if (t.layer) t.image_id = std::move(id);
  } else {
    t.layer = slot_at(e, e.selected_slot);
  }
  return t;
}

// Applies a new box to a selection target with the operation its kind uses.
bool apply_box(TemplateEditor& e, const Target& t, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
               bool keep_size) {
  // Rotation and opacity are read back and passed through because the image setter writes all six
  // values. It also checks them, so a stored opacity of 150 makes the whole box change refuse.
  if (t.image_id) {
    LayerGeometry g = read_geometry(*t.layer);
    return set_image_layer_geometry(e, *t.image_id, x, y, w, h, g.rotation, g.opacity);
  }
  // With keep_size the given w and h are ignored for a slot, since move_slot reads the size from
  // the slot itself.
  return keep_size ? move_slot(e, e.selected_slot, x, y) : set_slot_rect(e, e.selected_slot, x, y, w, h);
}

}  // namespace

// ---- session

std::optional<TemplateEditor> TemplateEditor::open(std::string template_id, Json document) {
  // The checks here establish what later code relies on: an object with both sides in 1..kMaxSide,
  // so resize_canvas can divide by the old size, and a `slots` array.
  if (!document.is_object()) return std::nullopt;
  auto w = templates::read_u64(document, "width");
  auto h = templates::read_u64(document, "height");
  auto in_range = [](std::optional<std::uint64_t> v) {
    return v && *v >= 1 && *v <= static_cast<std::uint64_t>(templates::kMaxSide);
  };
  if (!in_range(w) || !in_range(h)) return std::nullopt;
  auto s = document.find("slots");
  if (s == document.end() || !s->is_array()) return std::nullopt;
  TemplateEditor e;
  e.template_id = std::move(template_id);
  // The copy has to be taken before the next line moves the document away. Both start out equal,
  // so a fresh session has no unsaved changes.
  e.saved_document = document;
  e.document = std::move(document);
  return e;
}

// Returns the editor so the call can be chained; `new_assets` is left alone.
TemplateEditor& TemplateEditor::attach_assets(AssetMap package_assets) {
  assets = std::move(package_assets);
  return *this;
}

bool json_equal(const Json& a, const Json& b) {
  using T = Json::value_t;
  // The library counts unsigned values as integers too, so this covers both storage types.
  // Integers are handled first because the library's own == converts between integer and floating
  // point and would call 5 and 5.0 equal.
  const bool a_int = a.is_number_integer(), b_int = b.is_number_integer();
  if (a_int || b_int) {
    if (!(a_int && b_int)) return false;
    if (a.type() == b.type()) return a == b;
    // One signed, one unsigned: equal only when both are the same non-negative value.
    const Json& s = a.type() == T::number_integer ? a : b;
    const Json& u = a.type() == T::number_integer ? b : a;
    const auto sv = s.get<std::int64_t>();
    // The sign test must come before the cast: -1 cast to unsigned would equal the largest 64-bit
    // value.
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
    // extra one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_equal(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

CanvasSize canvas_size(const TemplateEditor& e) {
  // A side that cannot be read counts as 1, which keeps it usable as a divisor. The cap at the
  // signed maximum keeps the cast from turning a huge value negative.
  auto side = [&](const char* key) -> std::int64_t {
    auto v = templates::read_u64(e.document, key);
    if (!v) return 1;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(*v, std::numeric_limits<std::int64_t>::max()));
  };
  return {side("width"), side("height")};
}

// The reference points into the document or to the shared empty list, so fetch it again after an
// edit instead of storing it.
const Json& slots(const TemplateEditor& e) {
  auto it = e.document->find("slots");
  return it != e.document->end() && it->is_array() ? *it : empty_list();
}

const Json& image_layers(const TemplateEditor& e) {
  auto it = e.document->find("imageLayers");
  return it != e.document->end() && it->is_array() ? *it : empty_list();
}

std::vector<std::string> layer_order(const TemplateEditor& e) { return templates::editor_layer_order(e.document); }

std::uint64_t slot_action_number(const Json& slot, std::size_t index) {
  return templates::slot_action_number(slot, index);
}

void scale_layer_geometry(Json& layer, double sx, double sy) {
  if (!layer.is_object()) return;
  auto scale = [&](const char* key, double f, bool size) {
    auto it = layer.find(key);
    if (it == layer.end() || !it->is_number()) return;
    const double v = std::round(it->get<double>() * f);
    if (size) {
      // The lower bound keeps a tiny layer visible: width 1 scaled by 0.3 rounds to 0 and is
      // stored as 1. The upper bound is the largest double below 2^64, since casting a larger one
      // would be undefined.
      const double clamped = std::clamp(v, 1.0, 18446744073709549568.0);
      *it = static_cast<std::uint64_t>(clamped);
    } else {
      *it = static_cast<std::int64_t>(std::clamp(v, -9223372036854774784.0, 9223372036854774784.0));
    }
  };
  scale("x", sx, false);
  scale("y", sy, false);
  scale("width", sx, true);
  scale("height", sy, true);
}

const Json* find_image_layer(const TemplateEditor& e, std::string_view id) {
  for (const Json& layer : image_layers(e)) {
    const std::string* v = templates::read_text(layer, "id");
    if (v && *v == id) return &layer;
  }
  return nullptr;
}

// Both conditions must hold on the same layer; one with the right id but another kind is passed
// over and the search goes on.
const Json* find_code_layer(const Json& layers, std::string_view id) {
  if (!layers.is_array()) return nullptr;
  for (const Json& layer : layers) {
    const std::string* v = templates::read_text(layer, "id");
    const std::string* kind = templates::read_text(layer, "kind");
    if (v && *v == id && kind && *kind == "code") return &layer;
  }
  return nullptr;
}

Json* find_code_layer(Json& layers, std::string_view id) {
  // The cast to const selects the overload above. Without it this function would call itself
  // without end.
  return const_cast<Json*>(find_code_layer(static_cast<const Json&>(layers), id));
}

LayerGeometry read_geometry(const Json& layer) {
  LayerGeometry g;
  g.x = templates::read_i64(layer, "x").value_or(0);
  g.y = templates::read_i64(layer, "y").value_or(0);
  g.width = templates::read_i64(layer, "width").value_or(1);
  g.height = templates::read_i64(layer, "height").value_or(1);
  g.rotation = templates::read_i64(layer, "rotationDegrees").value_or(0);
  auto op = templates::read_u64(layer, "opacity");
  // Only values too large for 32 bits fall back to 100. Something like 150 is returned as stored,
  // and it is the setters that refuse it.
  g.opacity = op && *op <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(*op) : 100;
  return g;
}

SlotStyle read_slot_style(const Json& slot) {
  // An oversized value takes the fallback instead of being cut down: 4294967296 would otherwise
  // turn into 0.
  auto u32 = [&](const char* key, std::uint32_t fallback) {
    auto v = templates::read_u64(slot, key);
    return v && *v <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(*v) : fallback;
  };
  SlotStyle s;
  s.rotation = templates::read_i64(slot, "rotationDegrees").value_or(0);
  s.opacity = u32("opacity", 100);
  s.corner_radius = u32("cornerRadius", 0);
  s.stroke_width = u32("strokeWidth", 0);
  // A missing text leaves the struct's default in place. Stored texts are not checked here, only
  // when set_slot_style writes them.
  if (const std::string* v = templates::read_text(slot, "strokeStyle")) s.stroke_style = *v;
  if (const std::string* v = templates::read_text(slot, "strokeColor")) s.stroke_colour = *v;
  return s;
}

// ---- history

void push_undo_snapshot(TemplateEditor& e) {
  // Callers snapshot even before an edit that then refuses, so an unchanged document must not be
  // stacked twice. Only the newest entry is compared.
  if (e.undo_stack.empty() || !json_equal(e.undo_stack.back(), e.document)) {
    e.undo_stack.push_back(e.document);
    if (e.undo_stack.size() > kMaxHistory) e.undo_stack.erase(e.undo_stack.begin());
  }
  // Clearing redo also keeps the shared bound: with it empty, trimming the undo stack to
  // kMaxHistory limits both together. It happens even when no entry was pushed.
  e.redo_stack.clear();
  e.sample_png.reset();
}

namespace {
// Undo and redo are the same step with the stacks swapped. Only the document is exchanged; the
// selection stays, so `selected_slot` may lie past the end afterwards, which the slot functions
// answer by refusing.
bool step_history(TemplateEditor& e, std::vector<Json>& from, std::vector<Json>& to) {
  if (from.empty()) return false;
  Json previous = std::move(e.document);
  e.document = std::move(from.back());
  from.pop_back();
  to.push_back(std::move(previous));
  // Both stacks together stay within the bound: the oldest entry of the receiving stack goes.
  if (from.size() + to.size() > kMaxHistory) to.erase(to.begin());
  e.sample_png.reset();
  return true;
}
}  // namespace

bool undo(TemplateEditor& e) { return step_history(e, e.undo_stack, e.redo_stack); }
bool redo(TemplateEditor& e) { return step_history(e, e.redo_stack, e.undo_stack); }

// Compares content and not history, so undoing back to the opened state counts as unchanged.
bool has_unsaved_changes(const TemplateEditor& e) { return !json_equal(e.document, e.saved_document); }

// ---- slots

void update_shot_count(TemplateEditor& e) { (*e.document)["shotCount"] = templates::template_shot_count(e.document); }

bool add_slot(TemplateEditor& e) {
  auto it = e.document->find("slots");
  if (it == e.document->end() || !it->is_array() || it->size() >= kMaxSlots) return false;
  // The old size doubles as the index of the new slot, so it is read before the append.
  const std::size_t n = it->size();
  const auto [W, H] = canvas_size(e);
  Json slot = Json::object();
  // The new slot covers the middle 80 percent: on a 1000 × 800 canvas it gets x 100, y 80, width
  // 800, height 640. On a canvas 1 wide, 8 / 10 gives 0, which the lower bound lifts to 1.
  slot["x"] = W / 10;
  slot["y"] = H / 10;
  slot["width"] = std::max<std::int64_t>(W * 8 / 10, 1);
  slot["height"] = std::max<std::int64_t>(H * 8 / 10, 1);
  slot["actionNumber"] = n + 1;
  slot["zIndex"] = n;
  it->push_back(std::move(slot));
  e.selected_slot = n;
  e.selected_key = templates::action_key(n);
  e.gesture_mode = 0;
  // A stored order just gains the new key at its end. Without one, the default order is built from
  // the old slot count n and the image layers, and then written out with the new key last.
  auto order = e.document->find("layerOrder");
  if (order != e.document->end() && order->is_array()) {
    order->push_back(templates::action_key(n));
  } else {
    auto keys = templates::default_layer_keys(n, image_layers(e));
    keys.push_back(templates::action_key(n));
    write_layer_order(e, keys);
  }
  update_shot_count(e);
  return true;
}

bool duplicate_selected_slot(TemplateEditor& e) {
  auto it = e.document->find("slots");
  if (it == e.document->end() || !it->is_array() || it->size() >= kMaxSlots || e.selected_slot >= it->size()) {
    return false;
  }
  const std::size_t n = it->size();
  // The copy keeps every value, including position and action number, so it lies exactly over its
  // source until it is moved.
  Json copy = (*it)[e.selected_slot];
  it->push_back(std::move(copy));
  auto order = layer_order(e);
  const std::string source = templates::action_key(e.selected_slot);
  auto pos = std::find(order.begin(), order.end(), source);
  if (pos == order.end()) {
    order.push_back(templates::action_key(n));
  } else {
    // Places the copy directly after its source in the order, instead of at the end: with slots 0
    // and 1 followed by an image, duplicating slot 0 gives slot 0, slot 2, slot 1, image.
    order.insert(pos + 1, templates::action_key(n));
  }
  write_layer_order(e, order);
  e.selected_slot = n;
  e.selected_key = templates::action_key(n);
  update_shot_count(e);
  return true;
}

bool remove_selected_slot(TemplateEditor& e) {
  auto it = e.document->find("slots");
  // Requires at least two slots, so this operation cannot empty the list; the `size() - 1` below
  // depends on that.
  if (it == e.document->end() || !it->is_array() || it->size() < 2 || e.selected_slot >= it->size()) return false;
  const std::size_t p = e.selected_slot;
  it->erase(it->begin() + static_cast<std::ptrdiff_t>(p));
  // The size is already the reduced one. Removing index 2 of three slots selects index 1, while
  // removing index 0 selects the slot that moved into its place.
  e.selected_slot = std::min(p, it->size() - 1);
  e.selected_key = templates::action_key(e.selected_slot);
  e.gesture_mode = 0;
  // Erasing shifts the later slots down by one, so keys holding their old index must be rewritten.
  // Entries for which the helper returns nothing are dropped. A document without a stored order
  // gets none here.
  auto order = e.document->find("layerOrder");
  if (order != e.document->end() && order->is_array()) {
    Json rewritten = Json::array();
    for (const Json& entry : *order)
      if (auto kept = templates::renumber_action_key(p, entry)) rewritten.push_back(std::move(*kept));
    *order = std::move(rewritten);
  }
  update_shot_count(e);
  return true;
}

bool set_slot_rect(TemplateEditor& e, std::size_t index, std::int64_t x, std::int64_t y, std::int64_t width,
                   std::int64_t height) {
  Json* slot = slot_at(e, index);
  if (!slot || !slot->is_object()) return false;
  // The box is clamped, not refused. On a canvas 1000 wide, x ends up in -1000..1000 and width in
  // 1..3000, so a slot may hang over the edge.
  const auto [W, H] = canvas_size(e);
  (*slot)["x"] = clamp64(x, -W, W);
  (*slot)["y"] = clamp64(y, -H, H);
  (*slot)["width"] = std::min(std::max<std::int64_t>(width, 1), 3 * W);
  (*slot)["height"] = std::min(std::max<std::int64_t>(height, 1), 3 * H);
  return true;
}

bool move_slot(TemplateEditor& e, std::size_t index, std::int64_t x, std::int64_t y) {
  Json* slot = slot_at(e, index);
  if (!slot) return false;
  const auto [W, H] = canvas_size(e);
  // The size is read back and rewritten along with the position. A slot with no readable width
  // therefore gets an explicit width of 1 when moved.
  const LayerGeometry g = read_geometry(*slot);
  return set_slot_rect(e, index, x, y, std::min(std::max<std::int64_t>(g.width, 1), 3 * W),
                       std::min(std::max<std::int64_t>(g.height, 1), 3 * H));
}

bool set_slot_style(TemplateEditor& e, std::size_t index, std::int64_t rotation, std::uint32_t opacity,
                    std::uint32_t corner_radius, std::uint32_t stroke_width, std::string_view stroke_style,
                    std::string_view stroke_colour) {
  // All six values are checked before the first write, so one bad value leaves the whole style as
  // it was.
  if (stroke_width > 100 || opacity > 100 || rotation < -360 || rotation > 360 || corner_radius > 10000 ||
      !is_stroke_style(stroke_style) || !is_colour(stroke_colour)) {
    return false;
  }
  Json* slot = slot_at(e, index);
  if (!slot || !slot->is_object()) return false;
  (*slot)["rotationDegrees"] = rotation;
  (*slot)["opacity"] = opacity;
  (*slot)["cornerRadius"] = corner_radius;
  (*slot)["strokeWidth"] = stroke_width;
  (*slot)["strokeStyle"] = std::string(stroke_style);
  (*slot)["strokeColor"] = std::string(stroke_colour);
  return true;
}

bool set_slot_action_number(TemplateEditor& e, std::size_t index, std::uint32_t action_number) {
  if (action_number < 1 || action_number > 32) return false;
  Json* slot = slot_at(e, index);
  if (!slot || !slot->is_object()) return false;
  (*slot)["actionNumber"] = action_number;
  // Needed although no slot was added, because the count is recomputed from a document whose
  // action numbers have changed.
  update_shot_count(e);
  return true;
}

// ---- layers

bool move_layer_in_order(TemplateEditor& e, std::string_view key, std::int32_t step) {
  // Works on the order as the editor sees it and writes the full list back, so a successful move
  // also stores it.
  auto order = layer_order(e);
  auto pos = std::find(order.begin(), order.end(), key);
  if (pos == order.end()) return false;
  const auto i = static_cast<std::int64_t>(pos - order.begin());
  // Added in 64 bits, so an extreme step cannot overflow before the range test. The two entries
  // swap places and those between stay: moving A by 2 in A, B, C gives C, B, A.
  const std::int64_t t = i + step;
  if (t < 0 || t >= static_cast<std::int64_t>(order.size())) return false;
  std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(t)]);
  write_layer_order(e, order);
  return true;
}

bool align_selected_layer(TemplateEditor& e, std::string_view mode) {
  Target t = selected_target(e);
  if (!t.layer) return false;
  const auto [W, H] = canvas_size(e);
  // Only one axis changes per mode. For a 300 wide layer on a 1000 wide canvas, "center" gives x =
  // 350 and "right" gives 700; a layer 1200 wide is centred at -100.
  LayerGeometry g = read_geometry(*t.layer);
  std::int64_t x = g.x, y = g.y;
  if (mode == "left") {
    x = 0;
  } else if (mode == "center") {
    x = (W - g.width) / 2;
  } else if (mode == "right") {
    x = W - g.width;
  } else if (mode == "top") {
    y = 0;
  } else if (mode == "middle") {
    y = (H - g.height) / 2;
  } else if (mode == "bottom") {
    y = H - g.height;
  } else {
    return false;
  }
  return apply_box(e, t, x, y, g.width, g.height, true);
}

bool fit_selected_layer(TemplateEditor& e, std::string_view mode) {
  Target t = selected_target(e);
  if (!t.layer) return false;
  const auto [W, H] = canvas_size(e);
  LayerGeometry g = read_geometry(*t.layer);
  if (mode == "page") {
    g.x = 0, g.y = 0, g.width = W, g.height = H;
  } else if (mode == "width") {
    // The other axis keeps its position and size, and proportions are not preserved.
    g.x = 0, g.width = W;
  } else if (mode == "height") {
    g.y = 0, g.height = H;
  } else {
    return false;
  }
  return apply_box(e, t, g.x, g.y, g.width, g.height, false);
}

bool nudge_selected_layer(TemplateEditor& e, std::int64_t dx, std::int64_t dy) {
  Json* layer = nullptr;
  std::optional<std::size_t> slot_index;
  std::string image_id;
  // Unlike align and fit, this takes the slot index from the key itself, and a key of neither form
  // is refused.
  if (auto k = templates::parse_action_key(e.selected_key)) {
    if (*k >= slots(e).size()) return false;
    slot_index = static_cast<std::size_t>(*k);
    layer = slot_at(e, *slot_index);
  } else if (e.selected_key.starts_with("image-")) {
    image_id = e.selected_key.substr(6);
    layer = image_layer_by_id(e, image_id);
  }
  if (!layer) return false;
  const auto [W, H] = canvas_size(e);
  const LayerGeometry g = read_geometry(*layer);
  // Clamped before the comparison, so a nudge against the limit counts as no move: at x = 1000 on
  // a canvas 1000 wide, dx = 5 gives 1000 again and returns false without a history entry.
  const std::int64_t x = clamp64(saturating_add(g.x, dx), -W, W);
  const std::int64_t y = clamp64(saturating_add(g.y, dy), -H, H);
  if (x == g.x && y == g.y) return false;
  // Must come before the write, and after the checks above so that a nudge without effect does not
  // clear the redo stack.
  push_undo_snapshot(e);
  if (slot_index) return move_slot(e, *slot_index, x, y);
  return set_image_layer_geometry(e, image_id, x, y, g.width, g.height, g.rotation, g.opacity);
}

bool set_image_layer_geometry(TemplateEditor& e, std::string_view id, std::int64_t x, std::int64_t y,
                              std::int64_t width, std::int64_t height, std::int64_t rotation, std::uint32_t opacity) {
  // Rotation and opacity outside their range are refused, while the box below is clamped to the
  // same limits as a slot's.
  if (opacity > 100 || rotation < -360 || rotation > 360) return false;
  Json* layer = image_layer_by_id(e, id);
  if (!layer || !layer->is_object()) return false;
  const auto [W, H] = canvas_size(e);
  (*layer)["x"] = clamp64(x, -W, W);
  (*layer)["y"] = clamp64(y, -H, H);
  (*layer)["width"] = clamp64(width, 1, 3 * W);
  (*layer)["height"] = clamp64(height, 1, 3 * H);
  (*layer)["rotationDegrees"] = rotation;
  (*layer)["opacity"] = opacity;
  return true;
}

bool set_text_layer_style(TemplateEditor& e, std::string_view id, std::string_view font_family, std::uint32_t font_size,
                          std::string_view font_colour, std::int32_t letter_spacing, std::int32_t line_spacing,
                          std::string_view text_align, std::uint32_t max_characters) {
  auto spacing_ok = [](std::int32_t v) { return v >= -100 && v <= 500; };
  // Checks everything before looking up the layer. Spacings may be negative down to -100, and a
  // max_characters of 0 is accepted.
  if (!spacing_ok(letter_spacing) || !spacing_ok(line_spacing) || font_size < 1 || font_size > 1000 ||
      max_characters > 500 || !is_text_align(text_align) || !is_colour(font_colour)) {
    return false;
  }
  auto it = e.document->find("imageLayers");
  // Only the missing key is tested here; find_code_layer returns null itself when the value is not
  // an array.
  if (it == e.document->end()) return false;
  Json* layer = find_code_layer(*it, id);
  if (!layer || !layer->is_object()) return false;
  (*layer)["fontFamily"] = std::string(font_family);
  (*layer)["fontSize"] = font_size;
  (*layer)["fontColor"] = std::string(font_colour);
  (*layer)["letterSpacing"] = letter_spacing;
  (*layer)["lineSpacing"] = line_spacing;
  (*layer)["textAlign"] = std::string(text_align);
  (*layer)["maxCharacters"] = max_characters;
  return true;
}

bool remove_image_layer(TemplateEditor& e, std::string_view id) {
  auto it = e.document->find("imageLayers");
  if (it == e.document->end() || !it->is_array()) return false;
  auto pos = std::find_if(it->begin(), it->end(), [&](const Json& layer) {
    const std::string* v = templates::read_text(layer, "id");
    return v && *v == id;
  });
  if (pos == it->end()) return false;
  // Only the document entry goes. The asset maps are not touched, so the layer's files are not
  // removed from them.
  it->erase(pos);
  auto order = layer_order(e);
  templates::remove_formatted_id(order, id);
  write_layer_order(e, order);
  // The removed layer may have been the selection, so key and index are both reset to the first
  // slot, whichever layer was selected.
  e.selected_key = templates::action_key(0);
  e.selected_slot = 0;
  return true;
}

// ---- canvas

bool resize_canvas(TemplateEditor& e, std::uint64_t width, std::uint64_t height) {
  const auto max_side = static_cast<std::uint64_t>(templates::kMaxSide);
  // The area test comes last because the side limits before it keep the product far from
  // overflowing 64 bits.
  if (width < 1 || width > max_side || height < 1 || height > max_side || width * height > templates::kMaxArea) {
    return false;
  }
  // The old size has to be read before the new one is written at the end, or both factors would be
  // 1.
  const auto [W, H] = canvas_size(e);
  const double sx = static_cast<double>(width) / static_cast<double>(W);
  const double sy = static_cast<double>(height) / static_cast<double>(H);
  // A corner radius has no axis, so it follows the smaller factor. Going from 1000 × 1000 to 2000
  // × 500 gives sx = 2 and sy = 0.5, and a radius of 40 becomes 20.
  const double t = std::min(sx, sy);
  for (const char* list : {"slots", "imageLayers"}) {
    auto it = e.document->find(list);
    if (it == e.document->end() || !it->is_array()) continue;
    for (Json& layer : *it) {
      scale_layer_geometry(layer, sx, sy);
      // Only slots have their radius scaled. Stroke widths and font sizes keep their values in
      // both lists.
      if (std::string_view(list) != "slots" || !layer.is_object()) continue;
      auto r = layer.find("cornerRadius");
      if (r != layer.end() && r->is_number()) {
        *r = static_cast<std::int64_t>(std::max(0.0, std::min(std::round(r->get<double>() * t), 9.0e18)));
      }
    }
  }
  // This layer is a single object outside the two lists, so it needs its own scaling step to stay
  // aligned with the rest.
  if (auto tl = e.document->find("templateLayer"); tl != e.document->end() && tl->is_object()) {
    scale_layer_geometry(*tl, sx, sy);
  }
  (*e.document)["width"] = width;
  (*e.document)["height"] = height;
  return true;
}

}  // namespace template_edit
