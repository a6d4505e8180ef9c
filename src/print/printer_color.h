#pragma once
// Per-printer colour adjustment: a brightness offset per channel, a contrast and a gamma, applied
// through three 256-entry lookup tables to every print.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace print {

struct ColorAdjustments {
  int16_t red = 0;
  int16_t green = 0;
  int16_t blue = 0;
  uint16_t contrast = 100;
  uint16_t gamma = 100;
  bool operator==(const ColorAdjustments&) const = default;
};

// red, green, blue to -128..128; contrast and gamma to at most 200.
ColorAdjustments clamp_color_adjustments(const ColorAdjustments& c);
// Neutral after clamping: offsets 0, contrast and gamma exactly 100.
bool is_neutral(const ColorAdjustments& c);

// The picture handed to the page rasteriser: 24-bit pixels blue, green, red; rows top to bottom,
// each row padded with 255 to a multiple of 4 bytes.
struct DibImage {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t stride() const { return (size_t(width) * 3 + 3) & ~size_t(3); }
};

}  // namespace print

namespace printer_color {

using Table = std::array<uint8_t, 256>;

struct ChannelTables {
  Table red{};
  Table green{};
  Table blue{};
};

Table build_channel_table(int offset, unsigned contrast, unsigned gamma);
ChannelTables build_channel_tables(const print::ColorAdjustments& c);

// In place on packed RGB rows (3 bytes per pixel); nothing for a neutral value.
void apply_to_rgb_image(const print::ColorAdjustments& c, std::span<uint8_t> rgb, uint32_t width, uint32_t height);
// In place on packed RGBA rows (4 bytes per pixel); alpha is left alone.
void apply_to_rgba_pixels(const print::ColorAdjustments& c, std::span<uint8_t> rgba);
// In place on the padded BGR rows of a DibImage; padding bytes are never touched.
void apply_to_dib_rows(const print::ColorAdjustments& c, print::DibImage& dib);

}  // namespace printer_color
