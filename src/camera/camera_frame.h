#pragma once
// Live frames: the RGBA frame message sent from a camera thread to the screen, the size rules that
// fit a picture into a bound, and the box filter that reduces a frame by averaging the source
// pixels each output pixel covers (16-bit fixed point, rows reduced vertically first). The webcam
// path reduces straight from YUYV without converting the full-size frame first.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "platform/capture.h"

namespace camera {

struct PreviewFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, rows from the top, width × height × 4 bytes
  bool operator==(const PreviewFrame&) const = default;
};

inline constexpr std::uint32_t kPreviewMaxWidth = 640;
inline constexpr std::uint32_t kPreviewMaxHeight = 480;

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// scale = min(max_w / w, max_h / h) in double precision; sides rounded half away from zero, at least 1.
// Enlarges as well as reduces.
Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h);
// fit_size only when the picture exceeds the bound, else the picture's own size.
Size reduce_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h);

// Box filter over RGBA: each output pixel is the mean of the source area it covers (partly covered
// source pixels count by their covered share); also used to enlarge.
PreviewFrame box_resize_rgba(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::size_t stride,
                             std::uint32_t out_w, std::uint32_t out_h);

// YUYV (BT.601, video range) reduced with the box filter and converted to RGBA (alpha 255).
PreviewFrame box_resize_yuyv(const std::uint8_t* yuyv, std::uint32_t w, std::uint32_t h, std::size_t stride,
                             std::uint32_t out_w, std::uint32_t out_h);

// A picture as JPEG files hold it: full-range Y, Cb and Cr planes, the chroma planes subsampled
// by 2^hshift across and 2^vshift down (one chroma sample covers that block of luma pixels), or
// no chroma planes for grey. Chroma planes hold whole blocks (ceil of the luma size).
struct YccPlanes {
  std::uint32_t width = 0;  // of the luma picture
  std::uint32_t height = 0;
  const std::uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  std::size_t stride[3] = {0, 0, 0};
  std::uint32_t hshift = 0;
  std::uint32_t vshift = 0;
};

// The planes reduced with the box filter and converted to RGBA (alpha 255).
PreviewFrame box_resize_ycc(const YccPlanes& src, std::uint32_t out_w, std::uint32_t out_h);

// A captured frame as a live frame: RGBA, alpha 255, reduced to fit the bound when it exceeds it.
// MJPEG frames are decoded at a reduced DCT scale where one still covers that size
// (jpeg::decode_preview). Reuses per-thread scratch buffers: call it from any thread.
core::Result<PreviewFrame> capture_frame_to_preview(const platform::CaptureFrame& frame,
                                                    std::uint32_t max_w = kPreviewMaxWidth,
                                                    std::uint32_t max_h = kPreviewMaxHeight);

// Every pixel of a captured frame as RGBA (for stills).
core::Result<PreviewFrame> capture_frame_to_rgba(const platform::CaptureFrame& frame);

}  // namespace camera
