/*
 * Applies a printer's calibration in two moves: the picture is enlarged by the bleed, then a
 * window of the original size is copied out of it at an offset that also carries the fine shifts.
 * Each function clamps the settings for itself, so callers may pass raw values.
 */
#include "print/print_calibration.h"

#include <algorithm>

namespace print_calibration {

print::PrintCalibration clamp_calibration(const print::PrintCalibration& c) {
  print::PrintCalibration out;
  out.bleed = static_cast<int16_t>(std::clamp<int>(c.bleed, 0, 100));
  out.fine_horizontal = static_cast<int16_t>(std::clamp<int>(c.fine_horizontal, -100, 100));
  out.fine_vertical = static_cast<int16_t>(std::clamp<int>(c.fine_vertical, -100, 100));
  return out;
}

bool is_neutral(const print::PrintCalibration& c) {
  const auto k = clamp_calibration(c);
  return k.bleed == 0 && k.fine_horizontal == 0 && k.fine_vertical == 0;
}

}  // namespace print_calibration

#include <cstring>

#include "image/image.h"
#include "image/resample.h"

namespace print_calibration {

image::RgbaImage apply_calibration(const print::PrintCalibration& c, const image::RgbaImage& src) {
  const auto k = clamp_calibration(c);
  if (is_neutral(k) || src.empty()) return src;
  const int64_t w = src.width, h = src.height;
  int64_t b = k.bleed;
  int64_t W = w + 2 * b, H = h + 2 * b;
  // One pixel less bleed takes two off each dimension. At bleed 0 the loop ends even if the source
  // alone is over the limit.
  while (b > 0 && uint64_t(W) * uint64_t(H) > kMaxEnlargedPixels) {
    --b;
    W -= 2;
    H -= 2;
  }
  image::RgbaImage enlarged;
  const image::RgbaImage* e = &src;
  if (b > 0) {
    enlarged = image::resize_lanczos3(image::RgbaView(src), uint32_t(W), uint32_t(H));
    e = &enlarged;
  } else {
    W = w;
    H = h;
  }
  image::RgbaImage out(uint32_t(w), uint32_t(h), 255, 255, 255, 255);
  // Output (x, y) takes enlarged (x + b - fh, y + b - fv) where that pixel exists.
  const int64_t dx = b - k.fine_horizontal, dy = b - k.fine_vertical;
  // With w 1200, bleed 10 and horizontal shift 30, W is 1220 and dx is -20: columns 20 to 1199
  // take enlarged columns 0 to 1179, and the first 20 stay white.
  const int64_t x0 = std::max<int64_t>(0, -dx), x1 = std::min<int64_t>(w, W - dx);
  // A large shift can push a small picture right off the image; the negative width would otherwise
  // wrap to a huge memcpy size.
  if (x1 <= x0) return out;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t sy = y + dy;
    if (sy < 0 || sy >= H) continue;
    std::memcpy(out.at(uint32_t(x0), uint32_t(y)), e->at(uint32_t(x0 + dx), uint32_t(sy)), size_t(x1 - x0) * 4);
  }
  return out;
}

}  // namespace print_calibration
