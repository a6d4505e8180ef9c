#pragma once
// The tone recipe of one Studio original: the photographer's non-destructive edit (sliders, curve,
// colour mixer, detail filter, gradient masks and one brush), its compact JSON document beside the
// original's record, the range check every recipe passes, and its load and save.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace studio_store {

inline constexpr std::size_t kMaxRecipeBytes = 16384;
inline constexpr std::size_t kMaxBrushPoints = 512;
inline constexpr std::size_t kMaxMasks = 8;

// The nine adjustments of the brush and of a mask, in their JSON key order (saturation last).
struct BrushMask {
  std::vector<std::pair<float, float>> points;  // fractions of (width - 1) and (height - 1)
  float radius = 0.04f;                         // fraction of the image's shorter side
  float exposure = 0, contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0, temperature = 0, tint = 0,
        saturation = 0;
  bool operator==(const BrushMask&) const = default;
};

// One linear or radial gradient mask; the list that holds it says which.
struct ExposureMask {
  bool enabled = false;
  float x = 0.5f, y = 0.5f, size = 0.5f, angle = 0, feather = 0.5f;
  bool invert = false;
  float exposure = 0, contrast = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0, temperature = 0, tint = 0,
        saturation = 0;
  bool operator==(const ExposureMask&) const = default;
};

// Colour mixer entry: hue, saturation, luminance of one band ("Red" … "Magenta").
using MixerBand = std::array<std::int8_t, 3>;

struct ToneRecipe {
  float exposure = 0, contrast = 0, saturation = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0,
        temperature = 0, tint = 0;
  std::array<std::uint8_t, 3> tone_curve{25, 50, 75};
  std::array<MixerBand, 8> color_mixer{};
  std::uint8_t sharpening = 0;
  std::uint8_t noise_reduction = 0;
  std::vector<ExposureMask> linear_masks;
  std::vector<ExposureMask> radial_masks;
  BrushMask brush;
  bool operator==(const ToneRecipe&) const = default;
};

// Compact JSON, keys in the record's order, floats in their shortest 32-bit form ("0.04", "0.0").
std::string recipe_to_json(const ToneRecipe& recipe);
// The reading rules: every key optional, unknown keys ignored, duplicates, wrong array lengths,
// bytes given with a fraction or out of their type and nulls refused (the reader's message).
core::Result<ToneRecipe> recipe_from_json(std::string_view text);

// Success or "Invalid Studio adjustments"; a non-finite value never passes.
core::Status validate_recipe(const ToneRecipe& recipe);

// The lower-case hyphenated form of a UUID text, or the reader's message (invalid input).
core::Result<std::string> parse_image_id(std::string_view text);

// <Event folder>/recipes/<image id>.json; the image id must be a UUID and the account and Event ids
// keep the Studio folder rule ("Invalid Studio account or Event").
core::Result<std::filesystem::path> recipe_path(const std::filesystem::path& root, const std::string& account_id,
                                                const std::string& event_id, const std::string& image_id);
// The stored recipe, or the default one when none was saved.
core::Result<ToneRecipe> load_recipe(const std::filesystem::path& root, const std::string& account_id,
                                     const std::string& event_id, const std::string& image_id);
// Validates and stores; a recipe whose JSON exceeds the load limit is refused with "Studio recipe too
// large" (it could never be loaded again) and the stored one stays.
core::Status save_recipe(const ToneRecipe& recipe, const std::filesystem::path& root, const std::string& account_id,
                         const std::string& event_id, const std::string& image_id);

}  // namespace studio_store
