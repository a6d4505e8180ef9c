/*
 * Reads, checks, changes and writes an account's effects document, and finds the picture bytes
 * behind a Sticker id. Loading goes from the store through parse_effects_settings, which looks at
 * shape and types, to validate_effects_settings, which holds the ranges and cross-references;
 * saving runs the same validation before it writes. The enabled lists refer to entries by text: a
 * Filter by its id, a built-in Sticker by its emoji, a custom Sticker by its url. Importing a
 * picture stores the file first and changes the settings afterwards, so a recorded Sticker has its
 * picture in place.
 */
#include "effects/effects_settings.h"

#include <algorithm>
#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/textutil.h"
#include "base/uuid.h"
#include "image/codec.h"
#include "store/store.h"
#include "templates/template_media.h"

namespace live_view {
namespace {

using Json = nlohmann::json;

// The ids are stored in settings documents, and the Filter code looks its operations up by the
// same ids, so an id changed here must change there too. "none" has to stay, because validation
// requires it among the enabled Filters.
constexpr std::array<FilterPreset, 8> kPresets = {{{"none", "Original"},
                                                   {"vivid", "Vivid"},
                                                   {"warm", "Warm"},
                                                   {"cool", "Cool"},
                                                   {"mono", "B&W"},
                                                   {"vintage", "Vintage"},
                                                   {"cinematic", "Cinematic"},
                                                   {"soft", "Soft"}}};

// The emoji text itself is the id and is compared byte for byte, so the first emoji matches only
// together with its variation selector U+FE0F. The leading empty entry can be enabled like the
// others but does not count as a built-in Sticker.
constexpr std::array<std::string_view, 7> kStandardStickers = {"",       "\u2764\uFE0F", "\U0001F389", "\U0001F60E",
                                                               "\u2728", "\U0001F451",   "\U0001F973"};

// Tried in this order when a stored picture is looked up; the list must cover each extension
// add_custom_sticker can write.
constexpr std::array<std::string_view, 3> kStickerExtensions = {"png", "jpg", "jpeg"};

core::Status invalid(const char* text) { return core::fail_other(text); }

// Sticker ids become file names, so load_custom_sticker_image applies this before it builds a path
// from one.
bool good_id(std::string_view id) { return ids::is_safe_id(id, 100); }

// Changes A to Z alone and leaves other bytes as they are, so the result does not depend on the
// locale and multi-byte UTF-8 survives.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first `n` characters of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so just the first byte of a character is
    // counted. The loop stops at the first byte of character n + 1, which keeps the cut between
    // characters: "aéb" is 4 bytes, and n = 2 stops at byte 3 and gives "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}

// Has three outcomes: an error for a missing required key, a null pointer for a missing optional
// one, otherwise a pointer into `obj`, valid while `obj` lives unchanged. A key holding JSON null
// counts as present and then fails the type check of the caller.
core::Result<const Json*> field(const Json& obj, const char* key, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) return core::fail_other(std::string("missing field `") + key + "`");
    return nullptr;
  }
  return &*it;
}

core::Result<std::string> text_of(const Json& v, const char* key) {
  if (!v.is_string()) return core::fail_other(std::string("invalid type: `") + key + "` must be a string");
  return v.get<std::string>();
}

// Accepts JSON integers only; 1.0 is a floating-point value to the library and is refused.
core::Result<std::int32_t> i32_of(const Json& v, const char* key) {
  auto bad = [&] { return core::fail_other(std::string("invalid type: `") + key + "` must be a 32-bit integer"); };
  // The parser keeps non-negative integers as unsigned and negative ones as signed. The unsigned
  // case goes first because is_number_integer is true for both, and a value above the signed
  // 64-bit range would change if it were read as signed. 2147483648 is refused here, one past the
  // largest 32-bit value.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return bad();
    return static_cast<std::int32_t>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return bad();
    return static_cast<std::int32_t>(i);
  }
  return bad();
}

// One entry that is not a string fails the whole list; no partial list is returned.
core::Result<std::vector<std::string>> texts_of(const Json& v, const char* key) {
  if (!v.is_array()) return core::fail_other(std::string("invalid type: `") + key + "` must be a list");
  std::vector<std::string> out;
  for (const auto& e : v) {
    auto t = text_of(e, key);
    if (!t) return std::unexpected(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

// Inside a record the three fields are required, unlike the top-level keys of the document, which
// fall back to defaults.
core::Result<Sticker> sticker_of(const Json& v) {
  if (!v.is_object()) return core::fail_other("invalid type: a custom Sticker must be an object");
  Sticker s;
  // The pair holds a key and the address of its member, so writing through `out` fills `s`
  // although the pair itself is a copy.
  for (auto [key, out] : {std::pair{"id", &s.id}, std::pair{"name", &s.name}, std::pair{"url", &s.url}}) {
    auto f = field(v, key, true);
    if (!f) return std::unexpected(f.error());
    auto t = text_of(**f, key);
    if (!t) return std::unexpected(t.error());
    *out = std::move(*t);
  }
  return s;
}

// A missing number is an error here; the member defaults of CustomFilter do not stand in for it.
core::Result<CustomFilter> filter_of(const Json& v) {
  if (!v.is_object()) return core::fail_other("invalid type: a custom filter must be an object");
  CustomFilter f;
  for (auto [key, out] : {std::pair{"id", &f.id}, std::pair{"name", &f.name}}) {
    auto e = field(v, key, true);
    if (!e) return std::unexpected(e.error());
    auto t = text_of(**e, key);
    if (!t) return std::unexpected(t.error());
    *out = std::move(*t);
  }
  // Only the type and the 32-bit range are tested at this point. The narrower limits of the
  // sliders, such as 50 to 150 for brightness, are left to validate_effects_settings.
  for (auto [key, out] :
       {std::pair{"brightness", &f.brightness}, std::pair{"contrast", &f.contrast},
        std::pair{"saturation", &f.saturation}, std::pair{"warmth", &f.warmth}, std::pair{"fade", &f.fade}}) {
    auto e = field(v, key, true);
    if (!e) return std::unexpected(e.error());
    auto n = i32_of(**e, key);
    if (!n) return std::unexpected(n.error());
    *out = *n;
  }
  return f;
}

bool contains(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Custom Stickers appear in enabledStickers by url, not by id, so membership has to be tested
// against the urls.
bool is_custom_sticker_url(const EffectsSettings& s, std::string_view url) {
  return std::any_of(s.customStickers.begin(), s.customStickers.end(),
                     [&](const Sticker& st) { return st.url == url; });
}

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const FilterPreset> filter_presets() { return kPresets; }

bool is_preset_filter(std::string_view id) {
  return std::any_of(kPresets.begin(), kPresets.end(), [&](const FilterPreset& p) { return p.id == id; });
}

std::span<const std::string_view> standard_sticker_list() { return kStandardStickers; }

bool is_builtin_sticker_id(std::string_view id) {
  // The empty text is excluded explicitly because it is an entry of the list being searched.
  return !id.empty() && std::find(kStandardStickers.begin(), kStandardStickers.end(), id) != kStandardStickers.end();
}

// Switches on the eight presets and the whole standard list; the source stays "standard" from its
// member default and the custom lists stay empty. The result passes validation because "none" is
// among the presets.
EffectsSettings default_effects_settings() {
  EffectsSettings s;
  for (const auto& p : kPresets) s.enabledFilters.emplace_back(p.id);
  for (auto id : kStandardStickers) s.enabledStickers.emplace_back(id);
  return s;
}

std::filesystem::path effects_settings_key(const std::filesystem::path& effects_folder) {
  return effects_folder / "settings.json";
}

std::string effects_settings_json(const EffectsSettings& s) {
  // ordered_json keeps keys in the order they are assigned, where the plain json type would sort
  // them, so the order of these statements is the order in the stored document.
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["enabledFilters"] = s.enabledFilters;
  doc["enabledStickers"] = s.enabledStickers;
  doc["stickerSource"] = s.stickerSource;
  // Created before the loop so that an empty list is still written as [].
  doc["customStickers"] = nlohmann::ordered_json::array();
  for (const auto& st : s.customStickers) {
    nlohmann::ordered_json o;
    o["id"] = st.id;
    o["name"] = st.name;
    o["url"] = st.url;
    doc["customStickers"].push_back(std::move(o));
  }
  doc["customFilters"] = nlohmann::ordered_json::array();
  for (const auto& f : s.customFilters) {
    nlohmann::ordered_json o;
    o["id"] = f.id;
    o["name"] = f.name;
    o["brightness"] = f.brightness;
    o["contrast"] = f.contrast;
    o["saturation"] = f.saturation;
    o["warmth"] = f.warmth;
    o["fade"] = f.fade;
    doc["customFilters"].push_back(std::move(o));
  }
  // Invalid UTF-8 never reaches here through the pages; replace rather than throw if it does.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

core::Result<EffectsSettings> parse_effects_settings(std::string_view text) {
  // Tested before parsing, so an oversized document costs no parsing work or memory.
  if (text.size() > kMaxEffectsDocumentBytes) return core::fail_other("Effects settings too large");
  auto doc = jsonutil::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return core::fail_other("invalid type: Effects settings must be an object");
  // Starts from the defaults, and a key that is present replaces its list whole instead of adding
  // to it: "enabledFilters": ["none"] leaves one enabled Filter, not nine.
  EffectsSettings s = default_effects_settings();
  for (auto [key, out] :
       {std::pair{"enabledFilters", &s.enabledFilters}, std::pair{"enabledStickers", &s.enabledStickers}}) {
    // With `required` false, field() cannot return an error, so the Result is dereferenced without
    // a test.
    auto f = field(*doc, key, false);
    // Tests the pointer inside the Result: null means the key is absent and the default stays.
    if (*f) {
      auto list = texts_of(**f, key);
      if (!list) return std::unexpected(list.error());
      *out = std::move(*list);
    }
  }
  if (auto f = field(*doc, "stickerSource", false); *f) {
    auto t = text_of(**f, "stickerSource");
    if (!t) return std::unexpected(t.error());
    s.stickerSource = std::move(*t);
  }
  // The default custom lists are empty, so appending yields exactly the records in the document.
  if (auto f = field(*doc, "customStickers", false); *f) {
    if (!(*f)->is_array()) return core::fail_other("invalid type: `customStickers` must be a list");
    for (const auto& e : **f) {
      auto st = sticker_of(e);
      if (!st) return std::unexpected(st.error());
      s.customStickers.push_back(std::move(*st));
    }
  }
  if (auto f = field(*doc, "customFilters", false); *f) {
    if (!(*f)->is_array()) return core::fail_other("invalid type: `customFilters` must be a list");
    for (const auto& e : **f) {
      auto cf = filter_of(e);
      if (!cf) return std::unexpected(cf.error());
      s.customFilters.push_back(std::move(*cf));
    }
  }
  return s;
}

core::Result<EffectsSettings> load_effects_settings(const std::filesystem::path& effects_folder) {
  auto text = store::get_setting(effects_settings_key(effects_folder));
  if (!text) {
    // An account that has saved nothing yet gets the defaults. Other read errors go back to the
    // caller, so a failing store is not mistaken for a new account.
    if (text.error().is_not_found()) return default_effects_settings();
    return std::unexpected(text.error());
  }
  auto parsed = parse_effects_settings(*text);
  if (!parsed) return parsed;
  // Parsing does not look at ranges or references, so a document that was well formed but changed
  // by hand stops here with an error instead of being replaced by the defaults.
  if (auto v = validate_effects_settings(*parsed); !v) return std::unexpected(v.error());
  return parsed;
}

core::Status save_effects_settings(const EffectsSettings& settings, const std::filesystem::path& effects_folder) {
  // Checked before the write, so a refused document leaves the stored one as it was.
  if (auto v = validate_effects_settings(settings); !v) return v;
  return store::put_setting(effects_settings_key(effects_folder), effects_settings_json(settings));
}

// Returns the first failure found. The counts are tested first, which bounds the nested searches
// further down.
core::Status validate_effects_settings(const EffectsSettings& s) {
  if (s.customFilters.size() > 30 || s.customStickers.size() > 50 ||
      (s.stickerSource != "custom" && s.stickerSource != "standard") || !contains(s.enabledFilters, "none"))
    return invalid("Invalid effects settings");
  for (const auto& f : s.customFilters) {
    const std::size_t name_len = textutil::utf8_length(f.name);
    // The bounds are inclusive. Brightness and contrast lie 50 either side of their neutral 100,
    // saturation 100 either side of its own, warmth 100 either side of 0, and fade runs upwards
    // from 0. A Filter needs a name, while a Sticker's name may be empty.
    if (!good_id(f.id) || name_len == 0 || name_len > 60 || f.brightness < 50 || f.brightness > 150 ||
        f.contrast < 50 || f.contrast > 150 || f.saturation < 0 || f.saturation > 200 || f.warmth < -100 ||
        f.warmth > 100 || f.fade < 0 || f.fade > 100)
      return invalid("Invalid custom filter");
  }
  for (const auto& st : s.customStickers) {
    // The url must follow from the id: id "abc" requires "native-sticker:abc". Lookups by id and
    // by url therefore reach the same record.
    if (!good_id(st.id) || textutil::utf8_length(st.name) > 100 || st.url != std::string(kStickerUrlPrefix) + st.id)
      return invalid("Invalid custom sticker");
  }
  // Each enabled id must resolve to a preset or to a custom Filter in the same settings, so
  // deleting a custom Filter also means taking its id out of enabledFilters.
  for (const auto& id : s.enabledFilters) {
    bool custom =
        std::any_of(s.customFilters.begin(), s.customFilters.end(), [&](const CustomFilter& f) { return f.id == id; });
    if (!is_preset_filter(id) && !custom) return invalid("Unknown effect");
  }
  for (const auto& id : s.enabledStickers) {
    // Entries of either kind are accepted whatever stickerSource says; the empty entry is accepted
    // too.
    if (!id.empty() && !is_builtin_sticker_id(id) && !is_custom_sticker_url(s, id)) return invalid("Unknown effect");
  }
  return {};
}

void set_sticker_source(EffectsSettings& s, std::string_view source) {
  // The list is rebuilt from nothing, so earlier choices of single Stickers are lost on a switch,
  // even a switch to the source already in use.
  s.enabledStickers.clear();
  if (source == "custom") {
    s.stickerSource = "custom";
    // The custom list begins with the empty entry, as the standard one does.
    s.enabledStickers.emplace_back();
    for (const auto& st : s.customStickers) s.enabledStickers.push_back(st.url);
  } else {
    s.stickerSource = "standard";
    for (auto id : kStandardStickers) s.enabledStickers.emplace_back(id);
  }
}

core::Status check_sticker_picture(std::span<const std::uint8_t> bytes) {
  // Reads the dimensions without a full decode, so a picture with too large a side is refused
  // before memory is spent on its pixels.
  auto info = image::probe(bytes);
  if (!info) return core::fail_other(info.error());
  if (info->width < 1 || info->height < 1 || info->width > kMaxStickerSide || info->height > kMaxStickerSide)
    return invalid("Sticker dimensions exceed editor limit");
  image::DecodeOptions options;
  options.max_bytes = kMaxStickerDecodeBytes;
  // Decoded just to learn whether it succeeds within the limit; the pixels are dropped.
  auto decoded = image::decode(bytes, options);
  if (!decoded) return core::fail_other(decoded.error());
  return {};
}

// The checks run from cheap to costly, and `settings` is not touched until the picture file has
// been written.
core::Status add_custom_sticker(EffectsSettings& s, const std::filesystem::path& effects_folder,
                                const std::filesystem::path& file) {
  // The size is checked before the file is read whole.
  auto bytes = fsutil::read_file(file, kMaxStickerFileBytes, "Sticker must be 10 MB or smaller");
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->empty()) return invalid("Sticker must be 10 MB or smaller");
  const std::string ext_raw = file.extension().string();
  // extension() includes the dot, so ".PNG" becomes "png", while a missing extension or a lone dot
  // becomes empty and matches neither format below.
  const std::string ext = ext_raw.size() > 1 && textutil::valid_utf8(ext_raw) ? ascii_lower(ext_raw.substr(1)) : "";
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Content and name must agree: JPEG data in a file named photo.png is refused. The extension can
  // therefore be reused for the stored copy.
  const bool png = bytes->size() >= 8 && std::equal(kPng, kPng + 8, data) && ext == "png";
  const bool jpeg =
      bytes->size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && (ext == "jpg" || ext == "jpeg");
  if (!png && !jpeg) return invalid("Choose a valid PNG or JPG Sticker");
  std::span<const std::uint8_t> span(data, bytes->size());
  // A picture the placement would refuse is refused here, so an accepted Sticker never fails a save.
  if (auto info = image::probe(span); !info) return invalid("Choose a valid PNG or JPG Sticker");
  if (auto check = check_sticker_picture(span); !check) {
    // The two cases are told apart by the message text, so this string must stay identical to the
    // one in check_sticker_picture. Other failures are reported with the general message.
    if (check.error().text == "Sticker dimensions exceed editor limit") return check;
    return invalid("Choose a valid PNG or JPG Sticker");
  }
  // Tested before the folder and file are created, so a refused 51st Sticker leaves nothing on
  // disk.
  if (s.customStickers.size() >= 50) return invalid("Maximum 50 custom Stickers");
  Sticker st;
  // The stored file is named after a new random id; the original file name supplies nothing but
  // the display name.
  st.id = uuid::new_v4();
  const auto folder = effects_folder / "stickers";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return core::fail(core::Error::from_error_code(ec, "Could not create Sticker folder"));
  // Written under a temporary name and renamed, so a torn write never leaves a broken Sticker.
  if (auto w = fsutil::write_file_atomic(folder / (st.id + "." + ext), *bytes); !w) return w;
  const std::string stem = file.stem().string();
  // first_chars needs valid UTF-8, so other names and empty ones become "Sticker". The cut at 100
  // characters matches the limit in validation.
  st.name = !stem.empty() && textutil::valid_utf8(stem) ? first_chars(stem, 100) : "Sticker";
  st.url = std::string(kStickerUrlPrefix) + st.id;
  s.customStickers.push_back(std::move(st));
  // Rebuilds the enabled list, which switches on the other custom Stickers as well as the new one.
  set_sticker_source(s, "custom");
  return save_effects_settings(s, effects_folder);
}

core::Result<std::string> load_custom_sticker_image(const EffectsSettings& s,
                                                    const std::filesystem::path& effects_folder, std::string_view id) {
  // The id must be well formed and belong to a recorded Sticker before it is used in a path.
  bool known = good_id(id) && std::any_of(s.customStickers.begin(), s.customStickers.end(),
                                          [&](const Sticker& st) { return st.id == id; });
  if (!known) return core::fail_other("Unknown Sticker");
  const auto folder = effects_folder / "stickers";
  // The record does not hold the extension, so the possible ones are tried and the first existing
  // file is used.
  for (auto ext : kStickerExtensions) {
    auto path = folder / (std::string(id) + "." + std::string(ext));
    std::error_code ec;
    // The error_code form does not throw; a file that cannot be examined is skipped like a missing
    // one.
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // The size is checked before the file is read whole.
    auto bytes = fsutil::read_file(path, kMaxStickerFileBytes, "Sticker image too large");
    if (!bytes) return bytes;
    if (bytes->empty()) return core::fail_other("Sticker image too large");
    return bytes;
  }
  return core::fail_not_found("Sticker image missing");
}

core::Result<std::string> sticker_image(const EffectsSettings& s, const std::filesystem::path& effects_folder,
                                        std::string_view id) {
  // A built-in id for which no embedded picture is found goes on to the uploaded pictures.
  if (is_builtin_sticker_id(id))
    if (auto b = template_media::builtin_sticker(id))
      return std::string(reinterpret_cast<const char*>(b->png.data()), b->png.size());
  return load_custom_sticker_image(s, effects_folder, id);
}

// The order comes from the standard list or the custom records, not from enabledStickers. Custom
// Stickers are matched by url but returned by id, the form is_sticker_enabled and sticker_image
// expect.
std::vector<std::pair<std::string, std::string>> available_stickers(const EffectsSettings& s) {
  std::vector<std::pair<std::string, std::string>> out;
  if (s.stickerSource == "standard") {
    for (auto id : kStandardStickers) {
      if (id.empty() || !contains(s.enabledStickers, id)) continue;
      auto b = template_media::builtin_sticker(id);
      out.emplace_back(std::string(id), b ? std::string(b->name) : std::string(id));
    }
  } else {
    for (const auto& st : s.customStickers)
      if (contains(s.enabledStickers, st.url)) out.emplace_back(st.id, st.name);
  }
  return out;
}

// Decides from enabledStickers without consulting stickerSource. A custom Sticker is named by its
// id here and translated to its url for the search.
bool is_sticker_enabled(const EffectsSettings& s, std::string_view id) {
  if (is_builtin_sticker_id(id)) return contains(s.enabledStickers, id);
  return std::any_of(s.customStickers.begin(), s.customStickers.end(),
                     [&](const Sticker& st) { return st.id == id && contains(s.enabledStickers, st.url); });
}

}  // namespace live_view

namespace template_media {

core::Result<live_view::EffectsSettings> load_account_effects(std::string_view account_id) {
  auto folder = effects_folder(account_id);
  if (!folder) return std::unexpected(folder.error());
  return live_view::load_effects_settings(*folder);
}

}  // namespace template_media
