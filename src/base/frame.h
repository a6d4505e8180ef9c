#pragma once
// A picture sent from a camera thread to the screen: RGBA pixels, rows top to bottom, no padding.
#include <cstdint>
#include <vector>

struct RgbaFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  bool operator==(const RgbaFrame&) const = default;
};
