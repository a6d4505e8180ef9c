#pragma once
// JPEG for the camera paths, on the image codecs: the header read, a bounded decode (dimensions checked
// before anything of the picture's size is allocated, optional DCT-domain reduction), the
// encoder, and the Lanczos-3 resize used when a photo is fitted to its class.
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "camera/camera_frame.h"

namespace camera::jpeg {

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

core::Result<Header> read_header(std::span<const std::uint8_t> bytes);

struct DecodeLimits {
  std::uint32_t max_width = 16384;
  std::uint32_t max_height = 16384;
  std::uint64_t max_bytes = 384ull << 20;
  // Decode at the smallest DCT scale that keeps both sides at least reduce_gap times these (0: full size).
  std::uint32_t reduce_to_width = 0;
  std::uint32_t reduce_to_height = 0;
  double reduce_gap = 2.0;  // how many times the wanted size the reduced decode must keep
};

// RGBA, alpha 255.
core::Result<PreviewFrame> decode(std::span<const std::uint8_t> bytes, const DecodeLimits& limits = {});

// How a live frame meets its bound: only reduced when it exceeds it (reduce_size), or fitted to it
// either way (fit_size).
enum class PreviewFit { ReduceOnly, Always };

// A JPEG as a live frame (RGBA, alpha 255) of the size the fit rule gives: decoded at the smallest
// DCT scale of 1/8, 1/4, 1/2 and 1 that still covers that size, then box-filtered the rest of the
// way on its Y, Cb and Cr planes. Reuses a per-thread decoder and buffer.
core::Result<PreviewFrame> decode_preview(std::span<const std::uint8_t> bytes, std::uint32_t max_w, std::uint32_t max_h,
                                          PreviewFit fit);
core::Result<std::vector<std::uint8_t>> encode(const PreviewFrame& rgba, int quality);

// Separable Lanczos resize of radius 3, widened by the factor when reducing.
PreviewFrame resize_lanczos3(const PreviewFrame& src, std::uint32_t out_w, std::uint32_t out_h);

}  // namespace camera::jpeg
