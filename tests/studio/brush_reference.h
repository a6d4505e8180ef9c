#pragma once
// The brush coverage as the plain loop over each point's square computes it: the reference the
// renderer's faster map must equal byte for byte (its tests and its benchmark both hold it to this).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "studio/tone_recipe.h"

namespace studio_store {

inline std::vector<std::uint8_t> literal_coverage(const BrushMask& b, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> map(std::size_t(w) * h, 0);
  const float big_r = std::max(float(std::min(w, h)) * b.radius, 1.0f);
  const long r = long(std::ceil(big_r));
  for (const auto& [x, y] : b.points) {
    const long cx = long(std::round(x * float(w - 1))), cy = long(std::round(y * float(h - 1)));
    for (long row = std::max(cy - r, 0L); row <= std::min(cy + r, long(h) - 1); ++row)
      for (long col = std::max(cx - r, 0L); col <= std::min(cx + r, long(w) - 1); ++col) {
        const float a = std::clamp(1.0f - std::hypot(float(col - cx), float(row - cy)) / big_r, 0.0f, 1.0f);
        const float level = std::clamp(a * a * (3.0f - 2.0f * a) * 255.0f, 0.0f, 255.0f);
        auto& cell = map[std::size_t(row) * w + std::size_t(col)];
        cell = std::max(cell, std::uint8_t(level));
      }
  }
  return map;
}

}  // namespace studio_store
