/*
 * Writes a tone recipe as JSON, reads it back, checks its ranges and keeps it as one document per
 * image under the Event's `recipes` folder. Reading and checking are separate steps: the parser
 * refuses wrong types and bytes that do not fit, while `validate_recipe` holds the ranges the
 * sliders, masks and brush may take. Loading runs path, limited read, parse, then validation;
 * saving validates first, then writes the text and measures it against the same limit. The text is
 * built by hand through a small writer, so the order of the calls is the order of the keys.
 */
#include "studio/tone_recipe.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/jsonutil.h"
#include "store/store.h"
#include "studio/originals.h"

namespace studio_store {
namespace {

using json = nlohmann::json;

constexpr const char* kInvalid = "Invalid Studio adjustments";

// ---------------------------------------------------------------- writing

void put_float(std::string& out, float v) {
  // Without a precision, `to_chars` gives the shortest text that reads back as the same float:
  // 0.1f becomes `0.1`, not the longer digits it would show as a double.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, ec == std::errc() ? std::size_t(end - buf) : 0);
  // JSON has no NaN or infinity, for which `to_chars` would write `nan` or `inf`.
  if (!std::isfinite(v) || s.empty()) {
    out += "null";  // never reached for a validated recipe
    return;
  }
  out += s;
  // Keeps whole values recognisable as floats: 5.0f comes out as `5` and is made `5.0`, while
  // `1e-05` already has its `e` and stays as it is.
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Appends JSON piece by piece. `first` is one flag for the object being written, not a stack:
// `open` sets it for the new object, and `close` clears it because the object just closed was
// itself a value of its parent, whose next key needs a comma. Keys go out without escaping, so
// they must be plain literals. Array brackets and the commas between elements are left to the
// caller.
struct Writer {
  std::string out;
  bool first = true;
  void open() {
    out += '{';
    first = true;
  }
  void close() {
    out += '}';
    first = false;
  }
  void key(const char* k) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += k;
    out += "\":";
  }
  void f(const char* k, float v) {
    key(k);
    put_float(out, v);
  }
  void b(const char* k, bool v) {
    key(k);
    out += v ? "true" : "false";
  }
  void i(const char* k, int v) {
    key(k);
    out += std::to_string(v);
  }
};

// All nine values are floats in a row, so two swapped arguments still compile and would be stored
// under each other's key. Check the order at both calls when changing it.
void write_adjustments(Writer& w, float exposure, float contrast, float highlights, float shadows, float whites,
                       float blacks, float temperature, float tint, float saturation) {
  w.f("exposure", exposure);
  w.f("contrast", contrast);
  w.f("highlights", highlights);
  w.f("shadows", shadows);
  w.f("whites", whites);
  w.f("blacks", blacks);
  w.f("temperature", temperature);
  w.f("tint", tint);
  w.f("saturation", saturation);
}

void write_mask(Writer& w, const ExposureMask& m) {
  w.open();
  w.b("enabled", m.enabled);
  w.f("x", m.x);
  w.f("y", m.y);
  w.f("size", m.size);
  w.f("angle", m.angle);
  w.f("feather", m.feather);
  w.b("invert", m.invert);
  write_adjustments(w, m.exposure, m.contrast, m.highlights, m.shadows, m.whites, m.blacks, m.temperature, m.tint,
                    m.saturation);
  w.close();
}

void write_masks(Writer& w, const char* k, const std::vector<ExposureMask>& masks) {
  w.key(k);
  w.out += '[';
  // The comma goes by index, since the writer's `first` covers keys alone; an empty list becomes
  // `[]`.
  for (std::size_t n = 0; n < masks.size(); ++n) {
    if (n) w.out += ',';
    write_mask(w, masks[n]);
  }
  w.out += ']';
  w.first = false;
}

// ---------------------------------------------------------------- reading

template <class T>
core::Result<T> fail_text(std::string text) {
  return core::fail_other(std::move(text));
}

std::string kind_of(const json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "boolean";
  // Must come before the general number test, which is true for floats as well.
  if (v.is_number_float()) return "floating point";
  if (v.is_number()) return "integer";
  if (v.is_string()) return "string";
  if (v.is_array()) return "sequence";
  return "map";
}

core::Result<float> read_float(const json& v, const char* key) {
  // Integers pass too: `5` and `5.0` both read as 5.0f.
  if (!v.is_number()) return fail_text<float>(fmt::format("invalid type: {} for `{}`, expected f32", kind_of(v), key));
  return static_cast<float>(v.get<double>());
}

// A byte field: an integer (no fraction, no exponent) that fits [lo, hi].
core::Result<int> read_byte(const json& v, const char* key, int lo, int hi) {
  // The name serves the error text alone; the limits tested are `lo` and `hi`, so a caller must
  // pass the range of the type it casts to.
  const char* type = lo < 0 ? "i8" : "u8";
  if (!v.is_number_integer())
    return fail_text<int>(fmt::format("invalid type: {} for `{}`, expected {}", kind_of(v), key, type));
  // Large unsigned values need a test of their own: 18446744073709551615 fetched as a signed
  // 64-bit number would turn into -1 and pass the range of `color_mixer`. There is no test against
  // `lo` here, because it is 0 or negative at every call.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > std::uint64_t(hi)) return fail_text<int>(fmt::format("invalid value: integer `{}`, expected {}", u, type));
    return int(u);
  }
  const auto s = v.get<std::int64_t>();
  if (s < lo || s > hi) return fail_text<int>(fmt::format("invalid value: integer `{}`, expected {}", s, type));
  return int(s);
}

core::Status expect_object(const json& v, const char* what) {
  if (!v.is_object()) return core::fail_other(fmt::format("invalid type: {}, expected struct {}", kind_of(v), what));
  return {};
}

// Reads the optional float `key` of `obj` into `out`.
core::Status opt_float(const json& obj, const char* key, float& out) {
  auto it = obj.find(key);
  // A missing key leaves `out` as it was, so the default of the struct stands. An explicit `null`
  // is not missing: it fails as a wrong type.
  if (it == obj.end()) return {};
  auto v = read_float(*it, key);
  if (!v) return core::fail(v.error());
  out = *v;
  return {};
}

core::Status opt_bool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  if (!it->is_boolean())
    return core::fail_other(fmt::format("invalid type: {} for `{}`, expected bool", kind_of(*it), key));
  out = it->get<bool>();
  return {};
}

// Leaves the enclosing function with the error when `expr` fails. `core::fail` converts to a
// status and to a result of any type, so the same macro serves both kinds of function. The
// `do`/`while` makes it one statement, also after an `if` without braces.
#define STUDIO_TRY(expr)             \
  do {                               \
    if (auto r_ = (expr); !r_) {     \
      return core::fail(r_.error()); \
    }                                \
  } while (0)

// A template because it goes by member name: it serves masks and the brush alike, whose nine
// adjustments are named the same.
template <class M>
core::Status read_adjustments(const json& o, M& m) {
  STUDIO_TRY(opt_float(o, "exposure", m.exposure));
  STUDIO_TRY(opt_float(o, "contrast", m.contrast));
  STUDIO_TRY(opt_float(o, "highlights", m.highlights));
  STUDIO_TRY(opt_float(o, "shadows", m.shadows));
  STUDIO_TRY(opt_float(o, "whites", m.whites));
  STUDIO_TRY(opt_float(o, "blacks", m.blacks));
  STUDIO_TRY(opt_float(o, "temperature", m.temperature));
  STUDIO_TRY(opt_float(o, "tint", m.tint));
  STUDIO_TRY(opt_float(o, "saturation", m.saturation));
  return {};
}

core::Result<ExposureMask> read_mask(const json& o) {
  STUDIO_TRY(expect_object(o, "ExposureMask"));
  // Starts from the defaults, so a mask may leave out any key; keys not asked for below are passed
  // over.
  ExposureMask m;
  STUDIO_TRY(opt_bool(o, "enabled", m.enabled));
  STUDIO_TRY(opt_float(o, "x", m.x));
  STUDIO_TRY(opt_float(o, "y", m.y));
  STUDIO_TRY(opt_float(o, "size", m.size));
  STUDIO_TRY(opt_float(o, "angle", m.angle));
  STUDIO_TRY(opt_float(o, "feather", m.feather));
  STUDIO_TRY(opt_bool(o, "invert", m.invert));
  STUDIO_TRY(read_adjustments(o, m));
  return m;
}

core::Status read_masks(const json& o, const char* key, std::vector<ExposureMask>& out) {
  auto it = o.find(key);
  if (it == o.end()) return {};
  if (!it->is_array())
    return core::fail_other(fmt::format("invalid type: {} for `{}`, expected a sequence", kind_of(*it), key));
  // Stops at the first bad mask. How many there are is not limited here but in `validate_recipe`.
  for (const auto& e : *it) {
    auto m = read_mask(e);
    if (!m) return core::fail(m.error());
    out.push_back(*m);
  }
  return {};
}

core::Result<BrushMask> read_brush(const json& o) {
  STUDIO_TRY(expect_object(o, "BrushMask"));
  BrushMask b;
  if (auto it = o.find("points"); it != o.end()) {
    if (!it->is_array())
      return fail_text<BrushMask>(fmt::format("invalid type: {} for `points`, expected a sequence", kind_of(*it)));
    for (const auto& p : *it) {
      // The size must be known before `p[0]` and `p[1]`: indexing a constant JSON array past its
      // end is undefined.
      if (!p.is_array() || p.size() != 2)
        return fail_text<BrushMask>(
            p.is_array() ? fmt::format("invalid length {}, expected a tuple of size 2", p.size())
                         : fmt::format("invalid type: {} for a point, expected a tuple of size 2", kind_of(p)));
      auto x = read_float(p[0], "points");
      if (!x) return core::fail(x.error());
      auto y = read_float(p[1], "points");
      if (!y) return core::fail(y.error());
      b.points.emplace_back(*x, *y);
    }
  }
  STUDIO_TRY(opt_float(o, "radius", b.radius));
  STUDIO_TRY(read_adjustments(o, b));
  return b;
}

// ---------------------------------------------------------------- validation

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }  // NaN fails both
// Both ends belong to the range: -100 and 100 pass.
bool slider(float v) { return within(v, -100.0f, 100.0f); }
bool ev(float v) { return within(v, -5.0f, 5.0f); }

template <class M>
bool adjustments_ok(const M& m) {
  // The recipe's own nine values are tested separately at the end of `validate_recipe`, so a
  // changed limit or an added slider concerns both places.
  return ev(m.exposure) && slider(m.contrast) && slider(m.highlights) && slider(m.shadows) && slider(m.whites) &&
         slider(m.blacks) && slider(m.temperature) && slider(m.tint) && slider(m.saturation);
}

// `enabled` is not consulted: a mask that is switched off must still hold valid values, or the
// whole recipe is refused.
bool mask_ok(const ExposureMask& m) {
  return within(m.x, 0, 1) && within(m.y, 0, 1) && within(m.size, 0.05f, 1) && within(m.angle, -180, 180) &&
         within(m.feather, 0, 1) && adjustments_ok(m);
}

}  // namespace

std::string recipe_to_json(const ToneRecipe& r) {
  Writer w;
  // An estimate to save reallocations, not a limit: 100 brush points reserve 512 + 2400 = 2912
  // bytes, and a longer text simply grows.
  w.out.reserve(512 + r.brush.points.size() * 24);
  w.open();
  w.f("exposure", r.exposure);
  w.f("contrast", r.contrast);
  // Saturation comes third here but last in `write_adjustments`. Reading goes by key, so the order
  // matters to the text alone.
  w.f("saturation", r.saturation);
  w.f("highlights", r.highlights);
  w.f("shadows", r.shadows);
  w.f("whites", r.whites);
  w.f("blacks", r.blacks);
  w.f("temperature", r.temperature);
  w.f("tint", r.tint);
  w.key("tone_curve");
  w.out += fmt::format("[{},{},{}]", r.tone_curve[0], r.tone_curve[1], r.tone_curve[2]);
  w.key("color_mixer");
  w.out += '[';
  for (std::size_t n = 0; n < r.color_mixer.size(); ++n) {
    const auto& e = r.color_mixer[n];
    w.out += fmt::format("{}[{},{},{}]", n ? "," : "", int(e[0]), int(e[1]), int(e[2]));
  }
  w.out += ']';
  w.i("sharpening", r.sharpening);
  w.i("noise_reduction", r.noise_reduction);
  write_masks(w, "linear_masks", r.linear_masks);
  write_masks(w, "radial_masks", r.radial_masks);
  w.key("brush");
  w.open();
  w.key("points");
  w.out += '[';
  // Points are pairs `[x,y]` without keys, so they bypass the writer and place their own commas.
  for (std::size_t n = 0; n < r.brush.points.size(); ++n) {
    if (n) w.out += ',';
    w.out += '[';
    put_float(w.out, r.brush.points[n].first);
    w.out += ',';
    put_float(w.out, r.brush.points[n].second);
    w.out += ']';
  }
  w.out += ']';
  w.first = false;
  w.f("radius", r.brush.radius);
  const BrushMask& b = r.brush;
  write_adjustments(w, b.exposure, b.contrast, b.highlights, b.shadows, b.whites, b.blacks, b.temperature, b.tint,
                    b.saturation);
  // Closes the brush; the next call closes the recipe.
  w.close();
  w.close();
  // `out` is a member of a local, which a plain return would copy.
  return std::move(w.out);
}

// Every key is optional, so `{}` gives the default recipe, and unknown keys are ignored. The
// result is not yet checked against the slider ranges: a caller taking text from elsewhere must
// run `validate_recipe` on it.
core::Result<ToneRecipe> recipe_from_json(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return core::fail(parsed.error());
  const json& o = *parsed;
  STUDIO_TRY(expect_object(o, "ToneRecipe"));
  ToneRecipe r;
  STUDIO_TRY(opt_float(o, "exposure", r.exposure));
  STUDIO_TRY(opt_float(o, "contrast", r.contrast));
  STUDIO_TRY(opt_float(o, "saturation", r.saturation));
  STUDIO_TRY(opt_float(o, "highlights", r.highlights));
  STUDIO_TRY(opt_float(o, "shadows", r.shadows));
  STUDIO_TRY(opt_float(o, "whites", r.whites));
  STUDIO_TRY(opt_float(o, "blacks", r.blacks));
  STUDIO_TRY(opt_float(o, "temperature", r.temperature));
  STUDIO_TRY(opt_float(o, "tint", r.tint));
  if (auto it = o.find("tone_curve"); it != o.end()) {
    if (!it->is_array() || it->size() != 3)
      return fail_text<ToneRecipe>(
          it->is_array() ? fmt::format("invalid length {} for `tone_curve`, expected an array of length 3", it->size())
                         : fmt::format("invalid type: {} for `tone_curve`, expected an array", kind_of(*it)));
    for (std::size_t n = 0; n < 3; ++n) {
      // The bounds are those of the stored byte, which keeps the cast below exact. The narrower
      // limit comes later: 200 is read here and refused by `validate_recipe`, 300 is refused here.
      auto v = read_byte((*it)[n], "tone_curve", 0, 255);
      if (!v) return core::fail(v.error());
      r.tone_curve[n] = std::uint8_t(*v);
    }
  }
  if (auto it = o.find("color_mixer"); it != o.end()) {
    // Exactly eight entries, so that the loop can index both arrays without further tests.
    if (!it->is_array() || it->size() != 8)
      return fail_text<ToneRecipe>(
          it->is_array() ? fmt::format("invalid length {} for `color_mixer`, expected an array of length 8", it->size())
                         : fmt::format("invalid type: {} for `color_mixer`, expected an array", kind_of(*it)));
    for (std::size_t n = 0; n < 8; ++n) {
      const json& e = (*it)[n];
      if (!e.is_array() || e.size() != 3)
        return fail_text<ToneRecipe>(
            e.is_array()
                ? fmt::format("invalid length {} for a `color_mixer` entry, expected an array of length 3", e.size())
                : fmt::format("invalid type: {} for a `color_mixer` entry, expected an array", kind_of(e)));
      for (std::size_t k = 0; k < 3; ++k) {
        // The full signed byte again: -128 gets through here and fails the -100 to 100 test in
        // validation.
        auto v = read_byte(e[k], "color_mixer", -128, 127);
        if (!v) return core::fail(v.error());
        r.color_mixer[n][k] = std::int8_t(*v);
      }
    }
  }
  if (auto it = o.find("sharpening"); it != o.end()) {
    auto v = read_byte(*it, "sharpening", 0, 255);
    if (!v) return core::fail(v.error());
    r.sharpening = std::uint8_t(*v);
  }
  if (auto it = o.find("noise_reduction"); it != o.end()) {
    auto v = read_byte(*it, "noise_reduction", 0, 255);
    if (!v) return core::fail(v.error());
    r.noise_reduction = std::uint8_t(*v);
  }
  STUDIO_TRY(read_masks(o, "linear_masks", r.linear_masks));
  STUDIO_TRY(read_masks(o, "radial_masks", r.radial_masks));
  if (auto it = o.find("brush"); it != o.end()) {
    auto b = read_brush(*it);
    if (!b) return core::fail(b.error());
    // Replaces the brush as a whole: keys missing in the `brush` object take the defaults of a
    // fresh `BrushMask`.
    r.brush = std::move(*b);
  }
  return r;
}

// Tests every value a load or save may carry and stops at the first that is out of range. All
// failures give the same text, so the order of the tests does not show.
core::Status validate_recipe(const ToneRecipe& r) {
  for (const auto& band : r.color_mixer)
    for (auto v : band)
      if (v < -100 || v > 100) return core::fail_other(kInvalid);
  for (auto v : r.tone_curve)
    if (v > 100) return core::fail_other(kInvalid);
  if (r.sharpening > 100 || r.noise_reduction > 100) return core::fail_other(kInvalid);
  const BrushMask& b = r.brush;
  // The radius and its limits are rounded to float alike, so 0.15 from JSON equals `0.15f` and
  // passes. The number of points is tested here, before the loop walks them.
  if (!within(b.radius, 0.01f, 0.15f) || !adjustments_ok(b) || b.points.size() > kMaxBrushPoints)
    return core::fail_other(kInvalid);
  for (const auto& [x, y] : b.points)
    if (!within(x, 0, 1) || !within(y, 0, 1)) return core::fail_other(kInvalid);
  // The limit counts linear and radial masks together, not each list by itself.
  if (r.linear_masks.size() + r.radial_masks.size() > kMaxMasks) return core::fail_other(kInvalid);
  for (const auto& m : r.linear_masks)
    if (!mask_ok(m)) return core::fail_other(kInvalid);
  for (const auto& m : r.radial_masks)
    if (!mask_ok(m)) return core::fail_other(kInvalid);
  if (!ev(r.exposure) || !slider(r.contrast) || !slider(r.saturation) || !slider(r.highlights) || !slider(r.shadows) ||
      !slider(r.whites) || !slider(r.blacks) || !slider(r.temperature) || !slider(r.tint))
    return core::fail_other(kInvalid);
  return {};
}

// Brings the spellings of one id, 32 hex digits or 36 characters with dashes, in either case, to a
// single lowercase form. `recipe_path` builds the file name from it, so two spellings of an id
// reach the same recipe, and the name holds nothing but hex digits and dashes.
core::Result<std::string> parse_image_id(std::string_view t) {
  std::string hex;
  if (t.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      // The dashes of the 8-4-4-4-12 grouping. The error counts from 1: a wrong character at index
      // 8 is reported at 9.
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash) {
        if (t[i] != '-') return core::fail_other(fmt::format("invalid group separator at {}", i + 1));
      } else {
        hex += t[i];
      }
    }
  } else if (t.size() == 32) {
    hex = std::string(t);
  } else {
    return core::fail_other(fmt::format("invalid length: expected 32 or 36 characters, found {}", t.size()));
  }
  for (std::size_t i = 0; i < hex.size(); ++i) {
    // A reference, so that the lowered letter is written back into `hex`. A dash in the wrong
    // place was copied there and fails the test below.
    char& c = hex[i];
    if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return core::fail_other(fmt::format("invalid character: expected [0-9a-fA-F-], found `{}`", c));
  }
  // `hex` has 32 digits by now, so the cuts at 8, 12, 16 and 20 leave 12 for the last group.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

core::Result<std::filesystem::path> recipe_path(const std::filesystem::path& root, const std::string& account_id,
                                                const std::string& event_id, const std::string& image_id) {
  // The normalised id goes into the path, not the caller's spelling.
  auto id = parse_image_id(image_id);
  if (!id) return core::fail(id.error());
  auto dir = event_dir(root, account_id, event_id);
  if (!dir) return core::fail(dir.error());
  return *dir / "recipes" / (*id + ".json");
}

core::Result<ToneRecipe> load_recipe(const std::filesystem::path& root, const std::string& account_id,
                                     const std::string& event_id, const std::string& image_id) {
  auto key = recipe_path(root, account_id, event_id, image_id);
  if (!key) return core::fail(key.error());
  // File fallback is left on: when the store has no recipe under this key, a file at the same path
  // is read.
  auto text = read_document_limited(*key, kMaxRecipeBytes, "Studio recipe too large");
  if (!text) {
    // An image without a recipe gets the default one; other errors must not end here, or a failed
    // read would look like an unedited image.
    if (text.error().is_not_found()) return ToneRecipe{};
    return core::fail(text.error());
  }
  auto recipe = recipe_from_json(*text);
  if (!recipe) return recipe;
  // Stored text may parse and still hold values out of range, so it passes the same test as a
  // recipe being saved.
  if (!validate_recipe(*recipe)) return core::fail_other(kInvalid);
  return recipe;
}

core::Status save_recipe(const ToneRecipe& recipe, const std::filesystem::path& root, const std::string& account_id,
                         const std::string& event_id, const std::string& image_id) {
  // Comes before writing for another reason too: NaN and infinity fail the ranges, so `put_float`
  // never has to write a `null` that the reader would refuse.
  if (auto v = validate_recipe(recipe); !v) return v;
  auto key = recipe_path(root, account_id, event_id, image_id);
  if (!key) return core::fail(key.error());
  const std::string text = recipe_to_json(recipe);
  // The same limit as in `load_recipe`: a longer text could be stored but not read again.
  if (text.size() > kMaxRecipeBytes) return core::fail_other("Studio recipe too large");
  return store::put_setting(*key, text);
}

}  // namespace studio_store
