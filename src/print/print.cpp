/*
 * Turns an encoded Result into the PNG that is printed in its place: decode, calibrate, drop
 * alpha, adjust colours, encode. The alpha drop and the encoder also serve the DNP canvas, and the
 * encoder the drawn page, so a change to either reaches those paths too.
 */
#include "print/print.h"

namespace print {

void drop_alpha(image::RgbaImage& img) {
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
}

core::Result<std::vector<uint8_t>> encode_print_png(const image::RgbaImage& img) {
  image::PngOptions o;
  o.compression_level = 1;
  o.adaptive_filters = true;
  auto png = image::encode_png(img, o);
  if (!png) return core::fail_other(png.error());
  return std::move(*png);
}

core::Result<std::vector<uint8_t>> prepare_adjusted_png(std::span<const uint8_t> bytes, image::Format /*format*/,
                                                        uint32_t width, uint32_t height, const ColorAdjustments& color,
                                                        const PrintCalibration& calibration) {
  // The product is taken in 64 bits so that it cannot wrap; 8000 × 4000 is exactly the limit and
  // still passes.
  if (width == 0 || height == 0 || uint64_t(width) * height > kMaxAdjustedPixels)
    return core::fail_other("Print image is too large to calibrate");
  image::DecodeOptions o;
  o.max_bytes = image::kDefaultMaxDecodeBytes;
  auto img = image::decode(bytes, o);
  if (!img) return core::fail_other(img.error());
  // A neutral calibration would only hand back a copy of the picture, so it is skipped.
  if (!print_calibration::is_neutral(calibration)) *img = print_calibration::apply_calibration(calibration, *img);
  drop_alpha(*img);
  printer_color::apply_to_rgba_pixels(color, img->pixels);
  return encode_print_png(*img);
}

}  // namespace print
