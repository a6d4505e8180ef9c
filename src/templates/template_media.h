#pragma once
// Template media: the embedded fonts and the code-text renderer (HarfBuzz shaping, FreeType
// glyph coverage), the QR renderer (libqrencode), the built-in stickers and the effects folder.
//
// The public renderers return PNG bytes; composition uses the *_image variants, which return the
// same pixels without the PNG round trip. Parsed fonts are cached process-wide (shaping faces are
// shared and immutable; rasteriser faces are pooled, one user at a time), so any thread may call.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "image/image.h"

namespace template_media {

// ---- fonts
// The embedded font selected by the exact family name; any other name gives Sarabun Bold.
std::span<const uint8_t> font_for_family(std::string_view family);

// ---- text
struct TextParams {
  std::string_view text;
  uint32_t width = 0, height = 0;
  std::string_view family = "Sarabun";
  float size = 40;
  std::string_view colour = "#111111";
  std::string_view align = "center";
  float letter_spacing = 0;
  float line_spacing = 0;
};

// PNG bytes of a width × height transparent picture with the text drawn on it, or the failure text
// ("Invalid code text bounds", "Invalid text color", "Invalid text font", "Invalid glyph ID", the
// rasteriser's or the PNG encoder's description).
std::expected<std::vector<uint8_t>, std::string> render_code_text(const TextParams& params);
// The same picture as pixels.
std::expected<image::RgbaImage, std::string> render_code_text_image(const TextParams& params);

// Advance width of the text shaped as one run, plus letter spacing × (characters − 1);
// "Invalid text measure" or "Invalid text font" on failure.
std::expected<float, std::string> measure_text(std::string_view text, std::string_view family, float size,
                                               float letter_spacing);

// One glyph of a shaped line, in font units.
struct ShapedGlyph {
  uint32_t glyph_id = 0;
  uint32_t cluster = 0;
  int32_t x_advance = 0, x_offset = 0, y_offset = 0;
};
// Shapes one line with the family's font (script, direction and language guessed from the text).
std::expected<std::vector<ShapedGlyph>, std::string> shape_line(std::string_view text, std::string_view family);
// Adjacent glyph pairs whose clusters differ.
size_t count_cluster_breaks(std::span<const ShapedGlyph> glyphs);

// RGBA, 8 bits per channel; the compression of image::encode_png.
std::expected<std::vector<uint8_t>, std::string> encode_png(const image::RgbaImage& img);

// ---- QR codes
enum class QrMode { Numeric, Alphanumeric, Byte };
// One segment: numeric when all decimal digits, alphanumeric when all in 0-9 A-Z space $%*+-./:, else bytes.
QrMode qr_segment_mode(std::string_view value);
struct QrMatrix {
  int version = 0;
  int modules = 0;            // per side
  std::vector<uint8_t> dark;  // modules × modules, row-major, 1 = dark
};
// Level H, smallest version, automatic mask; "SegmentTooLong" or "DataOverCapacity(bits, capacity)".
std::expected<QrMatrix, std::string> encode_qr(std::string_view value);
// size × size picture (64..4096) with a two-module quiet zone; "Invalid QR value or size".
std::expected<std::vector<uint8_t>, std::string> render_qr_image(std::string_view value, uint32_t size);
std::expected<image::RgbaImage, std::string> render_qr_rgba(std::string_view value, uint32_t size);

// ---- built-in stickers
struct Sticker {
  std::string_view name;
  std::span<const uint8_t> png;  // 256 × 256 RGBA
};
// Exact, byte-for-byte match of one of the six emoji texts.
std::optional<Sticker> builtin_sticker(std::string_view emoji);
// The six emoji texts in their standard order.
std::span<const std::string_view> builtin_sticker_emoji();

// ---- effects folder
// <data folder>/effects/<account id>; "Invalid account ID" unless 1..100 of A-Z a-z 0-9 - _.
core::Result<std::filesystem::path> effects_folder(std::string_view account_id);
// The account's Effects settings from that folder: `template_media::load_account_effects`
// (effects/effects_settings.h).

}  // namespace template_media
