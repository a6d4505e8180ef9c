#pragma once
// Photos for the face detector, made from the public-domain portrait in tests/data/faces: copies
// of it, scaled to a given height, placed on a grey 1920 × 1080 canvas and encoded as JPEG. The
// detector tests and the detection benchmark use the same photos; the Face Swap tests write their
// image files with `write_bytes`.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "image/codec.h"
#include "image/resample.h"

namespace face_fixtures {

inline image::RgbaImage portrait(const std::filesystem::path& data_dir) {
  std::ifstream in(data_dir / "faces" / "astronaut.png", std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = image::decode(bytes);
  if (!decoded) throw std::runtime_error("astronaut.png: " + decoded.error());
  return std::move(*decoded);
}

// The canvas with one copy of the portrait `side` px square at each left edge x (top at `top`).
inline image::RgbaImage canvas_with(const image::RgbaImage& face, std::uint32_t side, std::vector<std::uint32_t> lefts,
                                    std::uint32_t top, std::uint32_t width = 1920, std::uint32_t height = 1080) {
  image::RgbaImage canvas(width, height, 128, 128, 128, 255);
  image::RgbaImage copy = image::resize_lanczos3(face, side, side);
  for (std::uint32_t left : lefts)
    for (std::uint32_t y = 0; y < side && top + y < height; ++y)
      for (std::uint32_t x = 0; x < side && left + x < width; ++x)
        std::copy_n(copy.at(x, y), 4, canvas.at(left + x, top + y));
  return canvas;
}

// Writes the bytes to `path` (replacing the file) and returns the path.
inline std::filesystem::path write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::vector<std::uint8_t> jpeg(const image::RgbaImage& img) {
  auto bytes = image::encode_jpeg(img, 90);
  if (!bytes) throw std::runtime_error(bytes.error());
  return std::move(*bytes);
}

// One portrait, 720 px, in the middle of the 1920 × 1080 canvas.
inline std::vector<std::uint8_t> one_person(const std::filesystem::path& data_dir) {
  return jpeg(canvas_with(portrait(data_dir), 720, {600}, 180));
}
// Two portraits, 720 px each: one at the left edge, one in the middle (drawn over the first).
inline std::vector<std::uint8_t> two_people(const std::filesystem::path& data_dir) {
  return jpeg(canvas_with(portrait(data_dir), 720, {0, 600}, 180));
}

}  // namespace face_fixtures
