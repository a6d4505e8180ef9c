#pragma once
// Result composition: a Template document, its package assets and photos become one opaque
// RGBA picture. Pure functions of their inputs: no files, no state, any thread.
//
//   compose_result           one decoded photo in every slot (clip frames, animated output)
//   compose_result_png       the session's encoded photos, photo k in the slots whose actionNumber is k
//   compose_template_preview grey numbered placeholders, scaled to at most 640 px on the longer side
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "templates/template_model.h"

namespace composition {

using image::RgbaImage;
using templates::Json;
using templates::TemplatePackage;

struct ComposeError {
  enum class Kind { InvalidTemplate, MissingPhoto, MissingAsset, UnsupportedLayer, Image };
  Kind kind = Kind::InvalidTemplate;
  uint64_t action_number = 0;  // MissingPhoto
  std::string text;            // MissingAsset: the asset path; Image: the failure's own description

  static ComposeError invalid_template() { return {Kind::InvalidTemplate, 0, {}}; }
  static ComposeError missing_photo(uint64_t n) { return {Kind::MissingPhoto, n, {}}; }
  static ComposeError missing_asset(std::string path) { return {Kind::MissingAsset, 0, std::move(path)}; }
  static ComposeError unsupported_layer() { return {Kind::UnsupportedLayer, 0, {}}; }
  static ComposeError image(std::string why) { return {Kind::Image, 0, std::move(why)}; }

  // The text form shown to operators and guests: InvalidTemplate, MissingPhoto(3),
  // MissingAsset("assets/base.png"), UnsupportedLayer, Image("…").
  std::string to_text() const;
  bool operator==(const ComposeError&) const = default;
};

// A text in double quotes with backslash escapes (quote, backslash, control characters), as the
// error text forms write their text payloads.
std::string quote_text(std::string_view text);

template <class T>
using ComposeResult = std::expected<T, ComposeError>;
using ComposeStatus = std::expected<void, ComposeError>;

// Where the time of one composition went (for benchmarks); pass to the entry points.
struct StageTimes {
  // Decoding and resampling of pictures run in parallel: these two are summed over the threads,
  // prepare_wall_ms is the wall time of that parallel step.
  double decode_ms = 0, resample_ms = 0, place_ms = 0, text_ms = 0, qr_ms = 0, encode_ms = 0;
  double prepare_wall_ms = 0;
};

ComposeResult<RgbaImage> compose_result(const TemplatePackage& package, const RgbaImage& photo,
                                        StageTimes* times = nullptr);
ComposeResult<std::vector<uint8_t>> compose_result_png(const TemplatePackage& package,
                                                       std::span<const std::vector<uint8_t>> photos,
                                                       StageTimes* times = nullptr);
ComposeResult<RgbaImage> compose_template_preview(TemplatePackage package);

// ---- the shared core
// PNG, JPEG or WebP by content, at most 512 MiB of decoding memory.
ComposeResult<RgbaImage> decode_rgba(std::span<const uint8_t> bytes);
Json full_canvas_placement(uint32_t width, uint32_t height);
// Draws `picture` by the placement record (photo slots are cover-fitted and cropped, everything
// else stretched to the box; then opacity, rotation, rounded corners, stroke, source-over).
ComposeStatus place_layer(RgbaImage& canvas, const RgbaImage& picture, const Json& record, bool photo_slot);
bool inside_rounded_rect(double x, double y, double w, double h, double r);
void insert_layer_front(std::vector<std::string>& keys, std::string key);
// Rescales a placement record in place for previews (positions, sizes, stroke, radius, spacing, font size).
void scale_layer_for_preview(Json& record, double factor);
using templates::parse_hex_rgb;

}  // namespace composition
