#pragma once
// The picture record every image path of the program shares: 8-bit RGBA, not premultiplied,
// rows from the top, no padding between rows (stride = width × 4).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

// Sizes a new picture's pixels to `bytes` (zeroed) in memory of the caller's choosing, e.g. reserved
// first and offered for huge pages before its first touch. Null: a plain resize.
using PixelSizer = void (*)(std::vector<uint8_t>& pixels, size_t bytes);
inline void size_pixels(PixelSizer sizer, std::vector<uint8_t>& pixels, size_t bytes) {
  if (sizer)
    sizer(pixels, bytes);
  else
    pixels.resize(bytes);
}

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4 bytes: R, G, B, A

  RgbaImage() = default;
  // A picture of the given size with every pixel (r, g, b, a).
  RgbaImage(uint32_t w, uint32_t h, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0, uint8_t a = 0);

  size_t stride() const { return size_t(width) * 4; }
  size_t byte_size() const { return size_t(width) * height * 4; }
  bool empty() const { return width == 0 || height == 0; }
  uint8_t* row(uint32_t y) { return pixels.data() + size_t(y) * stride(); }
  const uint8_t* row(uint32_t y) const { return pixels.data() + size_t(y) * stride(); }
  uint8_t* at(uint32_t x, uint32_t y) { return row(y) + size_t(x) * 4; }
  const uint8_t* at(uint32_t x, uint32_t y) const { return row(y) + size_t(x) * 4; }
  // True when some pixel has an alpha below 255.
  bool has_transparency() const;

  bool operator==(const RgbaImage&) const = default;
};

// A read-only window into an RGBA buffer (a crop of a larger picture without copying it).
struct RgbaView {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t stride = 0;  // bytes from one row to the next

  RgbaView() = default;
  RgbaView(const RgbaImage& img)
      : data(img.pixels.data()), width(img.width), height(img.height), stride(img.stride()) {}
  const uint8_t* row(uint32_t y) const { return data + size_t(y) * stride; }
  // The sub-rectangle at (x, y) of size w × h; the caller keeps it inside.
  RgbaView sub(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    RgbaView v;
    v.data = data + size_t(y) * stride + size_t(x) * 4;
    v.width = w;
    v.height = h;
    v.stride = stride;
    return v;
  }
};

}  // namespace image
