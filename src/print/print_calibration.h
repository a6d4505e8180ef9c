#pragma once
// Per-printer print calibration: a bleed that enlarges the picture past every edge of the print
// image, and a fine horizontal and vertical shift.
#include <cstdint>

namespace image {
struct RgbaImage;
}

namespace print {

struct PrintCalibration {
  int16_t bleed = 0;
  int16_t fine_horizontal = 0;
  int16_t fine_vertical = 0;
  bool operator==(const PrintCalibration&) const = default;
};

}  // namespace print

namespace print_calibration {

// The enlarged picture never exceeds this many pixels; the bleed is lowered instead.
inline constexpr uint64_t kMaxEnlargedPixels = 64'000'000;

// bleed to 0..100, both fine offsets to -100..100.
print::PrintCalibration clamp_calibration(const print::PrintCalibration& c);
// All three fields 0 (after clamping).
bool is_neutral(const print::PrintCalibration& c);

// A new picture of the same size: the source stretched by the bleed on every side (Lanczos, window
// 3), centred, then moved by the fine offsets; uncovered pixels are opaque white.
image::RgbaImage apply_calibration(const print::PrintCalibration& c, const image::RgbaImage& src);

}  // namespace print_calibration
