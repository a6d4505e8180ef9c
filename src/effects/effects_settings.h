#pragma once
// The account's Effects settings: which built-in and custom Filters a guest may pick on a Result,
// which Stickers the picker offers (the six built-in emoji or the operator's uploaded pictures),
// and the records of the custom Filters and Stickers. The document is "settings.json" in the
// account's effects folder (a key of the document store); uploaded pictures live beside it in
// "stickers/<id>.<png|jpg|jpeg>".
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace live_view {

struct Sticker {
  std::string id;
  std::string name;
  std::string url;  // "native-sticker:" + id

  bool operator==(const Sticker&) const = default;
};

struct CustomFilter {
  std::string id;
  std::string name;
  std::int32_t brightness = 100, contrast = 100, saturation = 100, warmth = 0, fade = 0;

  bool operator==(const CustomFilter&) const = default;
};

struct EffectsSettings {
  std::vector<std::string> enabledFilters;
  std::vector<std::string> enabledStickers;
  std::string stickerSource = "standard";
  std::vector<Sticker> customStickers;
  std::vector<CustomFilter> customFilters;

  bool operator==(const EffectsSettings&) const = default;
};

// The built-in Filters, in display order.
struct FilterPreset {
  std::string_view id;
  std::string_view label;
};
std::span<const FilterPreset> filter_presets();
bool is_preset_filter(std::string_view id);

// The standard Sticker list: the empty entry, then the six built-in emoji ids.
std::span<const std::string_view> standard_sticker_list();
bool is_builtin_sticker_id(std::string_view id);

inline constexpr std::string_view kStickerUrlPrefix = "native-sticker:";
inline constexpr std::size_t kMaxStickerFileBytes = 10'485'760;
// Larger than any document this program writes (50 Stickers and 30 Filters at their longest
// names come to well under 100 KiB); anything above is refused before parsing.
inline constexpr std::size_t kMaxEffectsDocumentBytes = 1u << 20;
// The Sticker placement's decode limits, also applied on import.
inline constexpr std::uint32_t kMaxStickerSide = 4096;
inline constexpr std::uint64_t kMaxStickerDecodeBytes = 67'108'864;

EffectsSettings default_effects_settings();

// <effects folder>/settings.json, the document's key.
std::filesystem::path effects_settings_key(const std::filesystem::path& effects_folder);
// Compact JSON in the stored key order.
std::string effects_settings_json(const EffectsSettings& settings);
// Lenient reading (unknown keys ignored, missing top-level keys from the default); a duplicate key,
// a wrong type or a number outside 32 bits is an error. Does not validate.
core::Result<EffectsSettings> parse_effects_settings(std::string_view text);

core::Result<EffectsSettings> load_effects_settings(const std::filesystem::path& effects_folder);
core::Status save_effects_settings(const EffectsSettings& settings, const std::filesystem::path& effects_folder);
core::Status validate_effects_settings(const EffectsSettings& settings);

// In memory only: "custom" when exactly "custom", else "standard"; enabledStickers becomes every
// Sticker of that source.
void set_sticker_source(EffectsSettings& settings, std::string_view source);

// Imports a picture file as a new custom Sticker, switches the source to "custom" and saves.
core::Status add_custom_sticker(EffectsSettings& settings, const std::filesystem::path& effects_folder,
                                const std::filesystem::path& file);
core::Result<std::string> load_custom_sticker_image(const EffectsSettings& settings,
                                                    const std::filesystem::path& effects_folder, std::string_view id);
// The embedded picture of a built-in Sticker, else the uploaded one.
core::Result<std::string> sticker_image(const EffectsSettings& settings, const std::filesystem::path& effects_folder,
                                        std::string_view id);

// (id, name) of the Stickers a guest may choose, in display order.
std::vector<std::pair<std::string, std::string>> available_stickers(const EffectsSettings& settings);
bool is_sticker_enabled(const EffectsSettings& settings, std::string_view id);

// The checks a Sticker picture must pass to be placed: its header within 4,096 × 4,096 and its
// decoding within 64 MiB. The image library's text, or "Sticker dimensions exceed editor limit".
core::Status check_sticker_picture(std::span<const std::uint8_t> bytes);

}  // namespace live_view

namespace template_media {

// The account's Effects settings, read from its effects folder (`template_media::effects_folder`):
// the defaults while the folder holds no settings document; the folder's or the loader's error
// unchanged.
core::Result<live_view::EffectsSettings> load_account_effects(std::string_view account_id);

}  // namespace template_media
