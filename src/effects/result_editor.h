#pragma once
// The result editor: a guest's decoration of a finished photo Result (one Filter, then an optional
// frame Template around the photo, then freehand strokes, then Stickers) rendered into new PNG
// bytes, and the framing of a single photo in a one-slot frame Template. Plain functions over
// bytes and records: no files, no state, any thread. Failures are English texts.
//
// The Filter engine: a Filter id becomes a short list of colour operations (brightness, contrast,
// saturate, sepia, hue-rotate, grayscale) run over every pixel in one pass, on 8-bit values scaled
// to 0..1 in 32-bit floats without linearisation, rounded back to 8 bits after every operation.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "effects/effects_settings.h"
#include "image/image.h"
#include "templates/template_model.h"

namespace result_editor {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// ---- Filter engine
struct FilterOp {
  enum class Kind { Brightness, Contrast, Saturate, Sepia, HueRotate, Grayscale };
  Kind kind = Kind::Brightness;
  float amount = 1;  // HueRotate: degrees

  bool operator==(const FilterOp&) const = default;
};

// The operations of a preset (which always wins) or of the first custom Filter with that id;
// "Unknown filter" otherwise. The caller has checked enabledFilters.
Result<std::vector<FilterOp>> filter_ops(const live_view::EffectsSettings& settings, std::string_view filter_id);
// The five sliders of a custom Filter as operations.
std::vector<FilterOp> custom_filter_ops(const live_view::CustomFilter& filter);
// Every pixel's colour through the list, in place; alpha is never read or changed.
void apply_filter_ops(image::RgbaImage& picture, std::span<const FilterOp> ops);

// ---- decoration
struct ResultStroke {
  std::vector<std::pair<float, float>> points;  // percent of width and height
  float size = 1.5f;                            // pen diameter, percent of the shorter side
  std::uint8_t color[3] = {239, 68, 68};
};

struct ResultStickerPlacement {
  std::string id;
  std::vector<std::uint8_t> image;  // PNG or JPEG
  float x = 50, y = 50;             // centre, percent of width and height
  float size = 20;                  // side, percent of the shorter side
};

struct FrameChoice {
  templates::TemplatePackage package;
  float crop_x = 50, crop_y = 50;
};

inline constexpr std::size_t kMaxResultPngBytes = 26'214'400;
inline constexpr std::uint32_t kMaxResultSide = 10'000;
inline constexpr std::uint64_t kMaxResultPixels = 40'000'000;
inline constexpr std::uint64_t kMaxResultDecodeBytes = 209'715'200;

Result<std::vector<std::uint8_t>> apply_result_edit(std::span<const std::uint8_t> source_png,
                                                    std::string_view filter_id,
                                                    const live_view::EffectsSettings& settings,
                                                    std::span<const ResultStroke> strokes,
                                                    std::span<const ResultStickerPlacement> stickers,
                                                    const std::optional<FrameChoice>& frame = std::nullopt);
// The Filter alone, with every check of apply_result_edit.
Result<std::vector<std::uint8_t>> apply_filter_preview(std::span<const std::uint8_t> source_png,
                                                       std::string_view filter_id,
                                                       const live_view::EffectsSettings& settings);
// The same on pixels already decoded (a preview hands them to its texture): the settings' and the
// Filter's checks, then the Filter, with no codec on either side.
Result<image::RgbaImage> apply_filter_preview(image::RgbaImage picture, std::string_view filter_id,
                                              const live_view::EffectsSettings& settings);

void draw_stroke(image::RgbaImage& picture, const ResultStroke& stroke);
void stamp_disc(image::RgbaImage& picture, float cx, float cy, float radius, const std::uint8_t color[3]);
Status place_sticker(image::RgbaImage& picture, const ResultStickerPlacement& sticker);

// ---- frames
Status validate_frame_template(const templates::Json& document);
// The picture composed into the frame's only slot at the crop position; the frame's canvas size.
Result<image::RgbaImage> place_frame(const templates::TemplatePackage& package, const image::RgbaImage& picture,
                                     float crop_x, float crop_y);
Result<std::vector<std::uint8_t>> frame_result_photo(const templates::TemplatePackage& package,
                                                     std::span<const std::uint8_t> photo_png, float crop_x,
                                                     float crop_y);

}  // namespace result_editor
