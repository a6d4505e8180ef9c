#pragma once
// Separable Lanczos-3 resampling of RGBA pictures, and a plain bilinear resize.
//
// The kernel is sinc(x)·sinc(x/3) on |x| < 3, widened by the reduction factor when shrinking
// (so every source pixel contributes: proper anti-aliasing). Weights are computed once per output
// column and row and normalised; the passes run in 32-bit float on premultiplied colour when the
// picture has transparency (no dark fringes), then are rounded and clamped back to 8 bits.
// Large jobs are split into horizontal bands on several threads.
#include <cstdint>

#include "image/image.h"

namespace image {

struct ResampleOptions {
  unsigned threads = 0;              // 0: as many as useful, at most the hardware's count (capped at 8)
  PixelSizer size_pixels = nullptr;  // how the output's pixels are sized (image.h); null: a plain resize
};

// src resampled to exactly dst_w × dst_h (each ≥ 1). A same-size request returns a copy.
RgbaImage resize_lanczos3(RgbaView src, uint32_t dst_w, uint32_t dst_h, const ResampleOptions& options = {});

// An opaque picture of packed rows (`channels` bytes a pixel: 1 grey, 3 RGB; no padding) resampled
// to RGBA: the same pixels as resize_lanczos3 of its RGBA copy (alpha 255), without making that copy.
// Any other channel count gives an empty picture.
RgbaImage resize_lanczos3_opaque(const uint8_t* pixels, uint32_t width, uint32_t height, unsigned channels,
                                 uint32_t dst_w, uint32_t dst_h, const ResampleOptions& options = {});

// The same, each side that shrinks reduced by area averaging: every output pixel the mean of the
// source pixels it covers, those it cuts weighed by the part inside (a side that grows or keeps its
// size is resampled as above). A few taps a side instead of Lanczos' six times the reduction: for a
// preview brought down by 1.5 × or more, where the two look alike. Both sides shrinking run on one
// thread.
RgbaImage reduce_area_opaque(const uint8_t* pixels, uint32_t width, uint32_t height, unsigned channels, uint32_t dst_w,
                             uint32_t dst_h, const ResampleOptions& options = {});

// Only the window (rx, ry, rw, rh) of src resampled to full_w × full_h: the same pixels as cropping
// resize_lanczos3(src, full_w, full_h), without computing the rest. The window must lie inside.
RgbaImage resize_lanczos3_region(RgbaView src, uint32_t full_w, uint32_t full_h, uint32_t rx, uint32_t ry, uint32_t rw,
                                 uint32_t rh, const ResampleOptions& options = {});

}  // namespace image

namespace image {

// src resampled to exactly dst_w × dst_h (each ≥ 1) by bilinear interpolation between the four
// nearest source pixels (pixel centres aligned, edges clamped), each channel on its own; for
// frames that only need to match a size (clip frames), where Lanczos' quality is not needed.
RgbaImage resize_bilinear(RgbaView src, uint32_t dst_w, uint32_t dst_h);

}  // namespace image
