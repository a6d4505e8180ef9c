#pragma once
// Pictures of Studio originals: JPEG files decoded directly; RAW files through LibRaw (camera white
// balance, sRGB, 8 bits, stored orientation), reduced for a preview, or — when the RAW decoder fails —
// the largest usable JPEG the camera embedded in the file; and the full-size export JPEG.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "studio/tone_recipe.h"

namespace studio_store {

inline constexpr std::uint64_t kMaxSourcePixels = 64'000'000;
inline constexpr std::uint32_t kPreviewLongSide = 1600;

struct PreviewImage {
  image::RgbaImage image;
  bool embedded = false;  // taken from a JPEG embedded in a RAW file
};

// A JPEG found inside a RAW file: where its start marker lies in the buffer and its pixel count.
struct EmbeddedPreviewCandidate {
  std::size_t offset = 0;
  std::uint64_t pixels = 0;
};

core::Result<PreviewImage> load_preview_image(const std::filesystem::path& path);
// The RAW file decoded to RGBA; with `preview` the longer side is brought to 1600 pixels at most.
// More than 64,000,000 source pixels (read from the header, before any pixel is unpacked), a zero
// size or short pixel data: "Unsupported RAW preview dimensions".
core::Result<image::RgbaImage> decode_raw(const std::filesystem::path& path, bool preview);
std::vector<EmbeddedPreviewCandidate> find_embedded_jpegs(std::span<const std::uint8_t> bytes);
// The candidate test at one offset: a JPEG header that parses with 1 to 16,000,000 pixels.
std::optional<EmbeddedPreviewCandidate> embedded_jpeg_candidate(std::span<const std::uint8_t> bytes,
                                                                std::size_t offset);

struct ExportImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> jpeg;
};

struct ExportOptions {
  unsigned threads = 1;  // rows of the tone rendering split over threads; same bytes for any count
};

// The original decoded at full size with the recipe applied, as a quality-88 JPEG.
core::Result<ExportImage> export_original(const std::filesystem::path& root, const std::string& account_id,
                                          const std::string& event_id, const std::string& image_id,
                                          const ToneRecipe& recipe, const ExportOptions& options = {});
core::Result<ExportImage> render_export_jpeg(image::RgbaImage decoded, const ToneRecipe& recipe,
                                             const ExportOptions& options = {});

}  // namespace studio_store
