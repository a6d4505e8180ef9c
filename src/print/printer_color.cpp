/*
 * Bakes offset, contrast and gamma into one 256-entry table per channel, then rewrites pixels in
 * place by lookup. The tables are built once per picture, so the floating-point work stays the
 * same for a picture of any size. The appliers differ in byte order and row layout, and each
 * returns before building tables when the clamped settings would change nothing.
 */
#include "print/printer_color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace print {

ColorAdjustments clamp_color_adjustments(const ColorAdjustments& c) {
  auto off = [](int16_t v) { return static_cast<int16_t>(std::clamp<int>(v, -128, 128)); };
  ColorAdjustments out;
  out.red = off(c.red);
  out.green = off(c.green);
  out.blue = off(c.blue);
  out.contrast = std::min<uint16_t>(c.contrast, 200);
  out.gamma = std::min<uint16_t>(c.gamma, 200);
  return out;
}

// Tests the clamped copy, because that is what the tables use: a setting that clamping brings back
// to neutral counts as neutral.
bool is_neutral(const ColorAdjustments& c) {
  const ColorAdjustments k = clamp_color_adjustments(c);
  return k.red == 0 && k.green == 0 && k.blue == 0 && k.contrast == 100 && k.gamma == 100;
}

}  // namespace print

namespace printer_color {

// Offset comes first, then contrast pivoting on 128, then gamma. With offset 10, contrast 150 and
// gamma 100, input 100 becomes (110 - 128) * 1.5 + 128 = 101. The arguments are clamped here
// because callers pass them raw.
Table build_channel_table(int offset, unsigned contrast, unsigned gamma) {
  const double o = std::clamp(offset, -128, 128);
  const double s = double(std::min(contrast, 200u)) / 100.0;
  const unsigned g = std::min(gamma, 200u);
  // Gamma above 100 brightens: 200 gives exponent 0.5, which lifts 64 to 128. Gamma 0 would divide
  // by zero, so a huge exponent stands in, sending everything below 255 to 0.
  const double p = g == 0 ? std::numeric_limits<double>::max() : 100.0 / double(g);
  Table t{};
  for (int v = 0; v < 256; ++v) {
    double x = ((double(v) + o) - 128.0) * s + 128.0;
    if (!(x >= 0.0)) x = 0.0;  // also NaN
    if (x > 255.0) x = 255.0;
    const double y = std::pow(x / 255.0, p);
    double e = std::round(y * 255.0);  // halves away from zero
    e = std::clamp(e, 0.0, 255.0);
    t[v] = static_cast<uint8_t>(e);
  }
  return t;
}

ChannelTables build_channel_tables(const print::ColorAdjustments& c) {
  ChannelTables t;
  t.red = build_channel_table(c.red, c.contrast, c.gamma);
  t.green = build_channel_table(c.green, c.contrast, c.gamma);
  t.blue = build_channel_table(c.blue, c.contrast, c.gamma);
  return t;
}

void apply_to_rgb_image(const print::ColorAdjustments& c, std::span<uint8_t> rgb, uint32_t width, uint32_t height) {
  if (print::is_neutral(c)) return;
  const ChannelTables t = build_channel_tables(c);
  // The smaller count wins, so a buffer shorter than width * height is never overrun.
  const size_t n = std::min(size_t(width) * height, rgb.size() / 3);
  uint8_t* p = rgb.data();
  for (size_t i = 0; i < n; ++i, p += 3) {
    p[0] = t.red[p[0]];
    p[1] = t.green[p[1]];
    p[2] = t.blue[p[2]];
  }
}

void apply_to_rgba_pixels(const print::ColorAdjustments& c, std::span<uint8_t> rgba) {
  if (print::is_neutral(c)) return;
  const ChannelTables t = build_channel_tables(c);
  for (size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    rgba[i] = t.red[rgba[i]];
    rgba[i + 1] = t.green[rgba[i + 1]];
    rgba[i + 2] = t.blue[rgba[i + 2]];
  }
}

void apply_to_dib_rows(const print::ColorAdjustments& c, print::DibImage& dib) {
  if (print::is_neutral(c)) return;
  if (dib.width < 1 || dib.height < 1) return;
  const ChannelTables t = build_channel_tables(c);
  // The row step comes from the buffer itself. At width 3 a padded row has 12 bytes, of which the
  // inner loop touches 9.
  const size_t stride = dib.pixels.size() / dib.height;
  for (uint32_t y = 0; y < dib.height; ++y) {
    const size_t start = size_t(y) * stride;
    if (start >= dib.pixels.size()) break;
    const size_t end = std::min(start + size_t(dib.width) * 3, dib.pixels.size());
    for (size_t i = start; i + 3 <= end; i += 3) {
      dib.pixels[i] = t.blue[dib.pixels[i]];
      dib.pixels[i + 1] = t.green[dib.pixels[i + 1]];
      dib.pixels[i + 2] = t.red[dib.pixels[i + 2]];
    }
  }
}

}  // namespace printer_color
