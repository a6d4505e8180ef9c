/*
 * Converts one account's AI settings between memory and a stored JSON document, checks them, and
 * edits the reference slots. Loading checks the size, parses and then validates; saving validates,
 * serialises and then checks the size, so both directions enforce the same rules. The slot editors
 * change the caller's record first and save last. Importing or removing a photo can also take
 * "realistic" out of the enabled styles, because that style depends on the slots. Pictures live as
 * files named after the asset id, and the document holds only the id and the face count.
 */
#include "ai/ai_settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

#include "base/fsutil.h"
#include "base/ids.h"
#include "base/jsonutil.h"
#include "base/uuid.h"
#include "core/core.h"
#include "image/codec.h"
#include "store/store.h"

namespace ai_settings {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Ids are what documents store, so renaming one makes validation refuse every saved document that
// still lists the old id. "realistic" must also stay equal to `kReferenceMergeId`, which
// `remove_realistic_preset` searches for.
const std::array<BuiltInStyle, 8> kBuiltInStyles = {{
    {"realistic", "Reference Merge"},
    {"anime-portrait", "Anime Portrait"},
    {"big-head", "Big Head"},
    {"clean-line-art", "Clean Line Art"},
    {"color-sketch", "Color Sketch"},
    {"pixar", "Celestial Portrait"},
    {"comic-ink", "Comic Ink"},
    {"oil-painting", "Soft 3D Portrait"},
}};

namespace {

constexpr std::size_t kAssetIdMax = 100;
constexpr const char* kInvalid = "Invalid AI settings";
constexpr const char* kTooLarge = "AI settings too large";
constexpr const char* kBadSlot = "Invalid Reference slot";
// Decoder memory allowed while proving that an import is a picture (a 10,000 × 5,000 photo fits).
constexpr std::uint64_t kReferenceDecodeBytes = 209'715'200;

core::Status invalid() { return core::fail_other(kInvalid); }

core::Result<ReferencePhoto> parse_slot(const Json& value) {
  if (!value.is_object()) return core::fail_other("invalid type for `references`: expected null or an object");
  ReferencePhoto photo;
  auto id = value.find("assetId");
  if (id == value.end()) return core::fail_other("missing field `assetId`");
  if (!id->is_string()) return core::fail_other("invalid type for `assetId`: expected a string");
  photo.asset_id = id->get<std::string>();
  auto count = value.find("faceCount");
  if (count != value.end() && !count->is_null()) {
    if (!count->is_number_integer()) return core::fail_other("invalid type for `faceCount`: expected an integer");
    // Signed and unsigned JSON integers are compared in their own type, so a huge unsigned value
    // cannot wrap into a negative one. This test only protects the narrowing to 8 bits: 256 and -1
    // fail here, while 0 passes and is refused later by `validate_ai_settings`, which wants 1 to
    // 20.
    const bool fits = count->is_number_unsigned()
                          ? count->get<std::uint64_t>() <= 255
                          : count->get<std::int64_t>() >= 0 && count->get<std::int64_t>() <= 255;
    if (!fits) return core::fail_other("invalid value for `faceCount`: expected 0 to 255");
    photo.face_count = static_cast<std::uint8_t>(count->get<std::uint64_t>());
  }
  return photo;
}

void apply_realistic_rule(AiSettings& settings) {
  if (!references_ready(settings)) ai::remove_realistic_preset(settings);
}

}  // namespace

std::optional<std::string_view> built_in_label(std::string_view id) {
  for (const auto& s : kBuiltInStyles)
    if (s.id == id) return s.label;
  return std::nullopt;
}

bool is_built_in_style(std::string_view id) { return built_in_label(id).has_value(); }

AiSettings default_ai_settings() {
  AiSettings s;
  for (const auto& style : kBuiltInStyles) s.enabled_styles.emplace_back(style.id);
  return s;
}

core::Status validate_ai_settings(const AiSettings& settings) {
  for (const auto& id : settings.enabled_styles)
    if (!is_built_in_style(id)) return invalid();
  // Exactly six entries are required, and an empty slot still takes up its place. A document
  // listing five slots is therefore refused, not padded.
  if (settings.references.size() != kReferenceSlots) return invalid();
  for (const auto& slot : settings.references) {
    if (!slot) continue;
    if (!ids::is_safe_id(slot->asset_id, kAssetIdMax)) return invalid();
    // A missing count is valid, because a freshly imported photo has none until
    // `set_reference_people_count` supplies it.
    if (slot->face_count && (*slot->face_count < 1 || *slot->face_count > 20)) return invalid();
  }
  return {};
}

std::string settings_document_text(const AiSettings& settings) {
  // The ordered JSON type writes keys in the order they are assigned below, so equal settings give
  // the same text.
  Ordered doc = Ordered::object();
  doc["enabled"] = settings.enabled;
  doc["enabledStyles"] = settings.enabled_styles;
  Ordered refs = Ordered::array();
  for (const auto& slot : settings.references) {
    if (!slot) {
      refs.push_back(nullptr);
      continue;
    }
    Ordered photo = Ordered::object();
    photo["assetId"] = slot->asset_id;
    photo["faceCount"] = slot->face_count ? Ordered(*slot->face_count) : Ordered(nullptr);
    refs.push_back(std::move(photo));
  }
  doc["references"] = std::move(refs);
  return doc.dump();
}

core::Result<AiSettings> parse_settings_document(std::string_view text) {
  auto parsed = jsonutil::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object()) return core::fail_other("invalid type: expected an object of AI settings");
  // Parsing starts from the defaults, so a key that is absent keeps its default value. A list that
  // is present replaces the default entirely: `"enabledStyles": []` means no styles, while leaving
  // the key out means all eight.
  AiSettings s = default_ai_settings();
  auto enabled = jsonutil::get_bool(doc, "enabled", true);
  if (!enabled) return std::unexpected(enabled.error());
  s.enabled = *enabled;
  if (auto styles = doc.find("enabledStyles"); styles != doc.end()) {
    if (!styles->is_array()) return core::fail_other("invalid type for `enabledStyles`: expected a list");
    s.enabled_styles.clear();
    for (const auto& id : *styles) {
      if (!id.is_string()) return core::fail_other("invalid type for `enabledStyles`: expected strings");
      s.enabled_styles.push_back(id.get<std::string>());
    }
  }
  if (auto refs = doc.find("references"); refs != doc.end()) {
    if (!refs->is_array()) return core::fail_other("invalid type for `references`: expected a list");
    // Without this clear, the six default empty slots would stay in front of the stored ones and
    // the size check would fail.
    s.references.clear();
    for (const auto& slot : *refs) {
      if (slot.is_null()) {
        s.references.emplace_back();
        continue;
      }
      auto photo = parse_slot(slot);
      if (!photo) return std::unexpected(photo.error());
      s.references.emplace_back(std::move(*photo));
    }
  }
  // The steps above check only JSON types; unknown style ids, the slot count and bad asset ids are
  // caught here.
  if (auto valid = validate_ai_settings(s); !valid) return std::unexpected(valid.error());
  return s;
}

fs::path settings_document_path(const fs::path& ai_folder) { return ai_folder / "settings.json"; }

core::Result<AiSettings> load_ai_settings(const fs::path& ai_folder) {
  auto text = store::get_setting(settings_document_path(ai_folder));
  if (!text) {
    // Only "not found" means a fresh account. Other store errors are passed on, so that a read
    // failure does not look like default settings that a later save would write over the real
    // ones.
    if (text.error().is_not_found()) return default_ai_settings();
    return std::unexpected(text.error());
  }
  if (text->size() > kMaxDocumentBytes) return core::fail_other(kTooLarge);
  return parse_settings_document(*text);
}

core::Status save_ai_settings(const AiSettings& settings, const fs::path& ai_folder) {
  if (auto valid = validate_ai_settings(settings); !valid) return valid;
  const std::string text = settings_document_text(settings);
  if (text.size() > kMaxDocumentBytes) return core::fail_other(kTooLarge);
  return store::put_setting(settings_document_path(ai_folder), text);
}

core::Status set_reference_photo(AiSettings& settings, const fs::path& ai_folder, std::size_t slot,
                                 const fs::path& source) {
  constexpr const char* kSize = "Reference Photo must be 20 MB or smaller";
  if (slot >= kReferenceSlots) return core::fail_other(kBadSlot);
  // The limit is 20 × 1,048,576 = 20,971,520 bytes. An empty file is refused just below with the
  // same message.
  auto bytes = fsutil::read_file(source, kMaxReferenceBytes, kSize);
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->empty()) return core::fail_other(kSize);
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  const char* extension = nullptr;
  // The extension comes from the file's content, not from its name. `find_reference_photo_file`
  // probes exactly these three extensions, so a new format has to be added in both places.
  switch (image::sniff_format(view)) {
    case image::Format::Png:
      extension = "png";
      break;
    case image::Format::Jpeg:
      extension = "jpg";
      break;
    case image::Format::Webp:
      extension = "webp";
      break;
    case image::Format::Unknown:
      return core::fail_other("Choose PNG, JPEG or WebP");
  }
  image::DecodeOptions options;
  options.max_bytes = kReferenceDecodeBytes;
  // The decoded picture is discarded; the original bytes are what gets written to disk.
  if (auto decoded = image::decode(view, options); !decoded) return core::fail_other(decoded.error());
  // Every import gets a new id, and its file is written before the record mentions it. The file of
  // the photo being replaced is not touched, so if the save fails the stored document still names
  // the earlier picture.
  const std::string asset_id = uuid::new_v4();
  const fs::path folder = ai_folder / "references";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(core::Error::from_error_code(ec, "Could not create " + folder.string()));
  if (auto written = fsutil::write_file_atomic(folder / (asset_id + "." + extension), *bytes); !written) return written;
  // A record shorter than six slots is padded first, so the index below is in range.
  if (settings.references.size() < kReferenceSlots) settings.references.resize(kReferenceSlots);
  settings.references[slot] = ReferencePhoto{asset_id, std::nullopt};
  // The new photo has no count, so the references cannot be ready and the style is removed without
  // asking `references_ready`.
  ai::remove_realistic_preset(settings);
  return save_ai_settings(settings, ai_folder);
}

core::Status set_reference_people_count(AiSettings& settings, const fs::path& ai_folder, std::size_t slot,
                                        std::uint8_t count) {
  if (count < 1 || count > 20) return core::fail_other("People count must be 1 to 20");
  if (slot >= settings.references.size() || !settings.references[slot])
    return core::fail_other("Reference Photo missing");
  // Completing the counts does not enable "realistic" again; the style list is left as it is.
  settings.references[slot]->face_count = count;
  return save_ai_settings(settings, ai_folder);
}

core::Status remove_reference_photo(AiSettings& settings, const fs::path& ai_folder, std::size_t slot) {
  if (slot >= kReferenceSlots) return core::fail_other(kBadSlot);
  if (slot < settings.references.size()) settings.references[slot].reset();
  // With two counted photos, removing one leaves the other ready and "realistic" stays. Removing
  // the last one leaves nothing ready, so the style goes.
  apply_realistic_rule(settings);
  return save_ai_settings(settings, ai_folder);
}

bool references_ready(const AiSettings& settings) {
  // Stays false when all slots are empty, so an empty record is not ready even though no slot
  // lacks a count.
  bool any = false;
  for (const auto& slot : settings.references) {
    if (!slot) continue;
    if (!slot->face_count) return false;
    any = true;
  }
  return any;
}

std::vector<bool> reference_slots_ready(const AiSettings& settings, const fs::path& ai_folder) {
  std::vector<bool> out;
  out.reserve(settings.references.size());
  for (const auto& slot : settings.references)
    out.push_back(slot && slot->face_count && find_reference_photo_file(ai_folder, slot->asset_id).has_value());
  return out;
}

std::optional<fs::path> find_reference_photo_file(const fs::path& ai_folder, std::string_view asset_id) {
  // The id becomes part of a file name, so it is checked before a path is built from it.
  if (!ids::is_safe_id(asset_id, kAssetIdMax)) return std::nullopt;
  for (const char* ext : {"png", "jpg", "webp"}) {
    fs::path candidate = ai_folder / "references" / (std::string(asset_id) + "." + ext);
    std::error_code ec;
    auto status = fs::status(candidate, ec);
    if (!ec && fs::exists(status) && !fs::is_directory(status)) return candidate;
  }
  return std::nullopt;
}

}  // namespace ai_settings

namespace ai {

core::Result<std::filesystem::path> account_ai_folder(std::string_view account_id) {
  // The id becomes a folder name, so an unfit one is refused before the path is joined.
  if (!ids::is_safe_id(account_id, 100)) return core::fail_other("Invalid account ID");
  auto data = core::app_data_dir();
  if (!data) return std::unexpected(data.error());
  return *data / "ai" / std::string(account_id);
}

void remove_realistic_preset(ai_settings::AiSettings& settings) {
  auto& styles = settings.enabled_styles;
  styles.erase(std::remove(styles.begin(), styles.end(), ai_settings::kReferenceMergeId), styles.end());
}

}  // namespace ai
