#pragma once
// The Filters and Stickers pages (page ids "filters" and "stickers"): which photo Filters and which
// Stickers guests may use on a Result, the custom Filter builder and the uploaded Sticker pictures.
// The bodies edit the Effects settings in place and report one action a frame; app saves, imports
// and shows the outcome.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "effects/effects_settings.h"
#include "image/image.h"
#include "platform/window.h"

namespace settings_ui {

// The builder's working values, kept between frames until a Filter is added.
struct CustomFilterForm {
  std::string name;
  int brightness = 100, contrast = 100, saturation = 100, warmth = 0, fade = 0;
};

// Textures the pages make once and keep: Filter previews by Filter id (with the custom values they
// were made with), built-in Sticker pictures by emoji, uploaded Sticker pictures by id.
struct EffectsTextures {
  struct Preview {
    std::optional<std::array<int, 5>> custom;
    platform::Texture texture;
  };
  std::map<std::string, Preview, std::less<>> previews;
  std::map<std::string, platform::Texture, std::less<>> standard_stickers;
  std::map<std::string, std::optional<platform::Texture>, std::less<>> uploaded_stickers;  // none: failed once
  int previews_made = 0;                                                                   // for tests
  // The sample photo decoded once for every preview, and the bytes it was decoded from.
  std::vector<std::uint8_t> sample_png;
  image::RgbaImage sample;
};

struct SaveEffects {};
struct UploadSticker {};
struct RemoveSticker {
  std::string id;
};
using EffectsPageAction = std::variant<SaveEffects, UploadSticker, RemoveSticker>;

struct FiltersPageView {
  std::span<const std::uint8_t> sample_png;  // the sample photo, at most 200 × 200, every preview's source
  std::string_view status;                   // the Effects status text
};
struct StickersPageView {
  bool upload_enabled = false;  // outside preview mode
  std::optional<std::filesystem::path> effects_folder;
  std::string_view status;
};

// A preview of `filter_id` on the sample (a custom Filter's five values, or none for a built-in),
// at most 130 px high, made when missing or when the values changed.
void draw_filter_preview(EffectsTextures& textures, std::span<const std::uint8_t> sample_png,
                         std::string_view filter_id, const std::optional<std::array<int, 5>>& custom);
// The cached texture of a built-in Sticker's picture (made on first use).
const platform::Texture* standard_sticker_texture(EffectsTextures& textures, std::string_view emoji);

// The sample photo reduced to fit 200 × 200, as PNG.
std::vector<std::uint8_t> filter_sample_png(const image::RgbaImage& sample);

// "Add Custom Filter": a new enabled custom Filter from the form, which is reset. False (nothing
// changed) when the trimmed name is empty or 30 custom Filters exist.
bool add_custom_filter(live_view::EffectsSettings& settings, CustomFilterForm& form);

std::optional<EffectsPageAction> draw_filters_page(const FiltersPageView& view, live_view::EffectsSettings& settings,
                                                   CustomFilterForm& form, EffectsTextures& textures);
// The "Source" card's choice between the standard and the uploaded Stickers ("standard" / "custom").
void draw_sticker_source_section(std::string& source);
std::optional<EffectsPageAction> draw_stickers_page(const StickersPageView& view, live_view::EffectsSettings& settings,
                                                    EffectsTextures& textures);

}  // namespace settings_ui
