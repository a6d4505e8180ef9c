/*
 * Limits the bleed and the two fine offsets to their ranges and tells whether they have any
 * effect.
 */
#include "print_calibration.h"

#include <algorithm>

namespace print_calibration {

print::PrintCalibration clamp_calibration(const print::PrintCalibration& c) {
  print::PrintCalibration out;
  out.bleed = static_cast<int16_t>(std::clamp<int>(c.bleed, 0, 100));
  out.fine_horizontal = static_cast<int16_t>(std::clamp<int>(c.fine_horizontal, -100, 100));
  out.fine_vertical = static_cast<int16_t>(std::clamp<int>(c.fine_vertical, -100, 100));
  return out;
}

// Judged after clamping, so a negative bleed counts as 0 and can still be neutral.
bool is_neutral(const print::PrintCalibration& c) {
  const auto k = clamp_calibration(c);
  return k.bleed == 0 && k.fine_horizontal == 0 && k.fine_vertical == 0;
}

}  // namespace print_calibration
