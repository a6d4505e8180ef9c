#include "camera_frame.h"

// The live frame path is the program's hottest loop: let the compiler vectorise it.
#pragma GCC optimize("O3")

#include <algorithm>
#include <cmath>

#include "camera_jpeg.h"

namespace camera {
namespace {

std::uint32_t round_side(double v) {
  double r = std::round(v);  // halves away from zero
  if (r < 1.0) return 1;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// For each output index: the first source index and the 16-bit weights (summing to 65536) of the
// source pixels its area covers.
struct Taps {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> offset;  // into weights; offset[i + 1] - offset[i] taps
  std::vector<std::uint32_t> weights;
};

Taps area_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  t.first.resize(dst);
  t.offset.resize(dst + 1);
  const double scale = static_cast<double>(src) / dst;
  for (std::uint32_t i = 0; i < dst; ++i) {
    double a = i * scale, b = (i + 1) * scale;
    auto j0 = static_cast<std::uint32_t>(std::floor(a));
    auto j1 = std::min<std::uint32_t>(src, static_cast<std::uint32_t>(std::ceil(b)));
    if (j1 <= j0) j1 = std::min(src, j0 + 1);
    if (j0 >= src) j0 = src - 1;
    t.first[i] = j0;
    t.offset[i] = static_cast<std::uint32_t>(t.weights.size());
    std::uint32_t total = 0;
    for (std::uint32_t j = j0; j < j1; ++j) {
      double cover = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
      auto w = static_cast<std::uint32_t>(std::lround(std::max(0.0, cover) / (b - a) * 65536.0));
      t.weights.push_back(w);
      total += w;
    }
    // Taps the area only touches at its edge carry nothing: leave them out.
    while (t.weights.size() > t.offset[i] + 1 && t.weights.back() == 0) t.weights.pop_back();
    while (t.weights.size() > t.offset[i] + 1 && t.weights[t.offset[i]] == 0) {
      t.weights.erase(t.weights.begin() + t.offset[i]);
      ++t.first[i];
    }
    // Make the weights sum to exactly one, putting the rounding on the largest tap.
    auto begin = t.weights.begin() + t.offset[i];
    auto big = std::max_element(begin, t.weights.end());
    *big = static_cast<std::uint32_t>(static_cast<std::int64_t>(*big) + 65536 - static_cast<std::int64_t>(total));
  }
  t.offset[dst] = static_cast<std::uint32_t>(t.weights.size());
  return t;
}

inline std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Vertical pass first, on the raw interleaved bytes of each source row (contiguous, so the
// compiler vectorises it): every output row accumulates its covered source rows with their 16-bit
// weights into one row of 32-bit sums; `hpass(oy, sums)` then reduces that row horizontally.
template <class HPass>
void reduce_rows(const std::uint8_t* src, std::size_t stride, std::size_t row_bytes, const Taps& ty,
                 std::uint32_t out_h, HPass hpass) {
  std::vector<std::uint32_t> acc(row_bytes);
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    std::uint32_t* __restrict a = acc.data();
    const std::uint32_t n = ty.offset[oy + 1] - ty.offset[oy];
    {
      const std::uint32_t w = ty.weights[ty.offset[oy]];
      const std::uint8_t* __restrict row = src + static_cast<std::size_t>(ty.first[oy]) * stride;
      for (std::size_t i = 0; i < row_bytes; ++i) a[i] = w * row[i];
    }
    for (std::uint32_t k = 1; k < n; ++k) {
      const std::uint32_t w = ty.weights[ty.offset[oy] + k];
      const std::uint8_t* __restrict row = src + static_cast<std::size_t>(ty.first[oy] + k) * stride;
      for (std::size_t i = 0; i < row_bytes; ++i) a[i] += w * row[i];
    }
    hpass(oy, acc.data());
  }
}

}  // namespace

Size fit_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h) {
  if (w == 0 || h == 0) return {0, 0};
  double scale = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
  return {round_side(w * scale), round_side(h * scale)};
}

Size reduce_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h) {
  if (w <= max_w && h <= max_h) return {w, h};
  return fit_size(w, h, max_w, max_h);
}

PreviewFrame box_resize_rgba(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::size_t stride,
                             std::uint32_t out_w, std::uint32_t out_h) {
  PreviewFrame out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  if (out_w == w && out_h == h) {
    for (std::uint32_t y = 0; y < h; ++y) {
      std::copy_n(rgba + y * stride, static_cast<std::size_t>(w) * 4, out.pixels.data() + static_cast<std::size_t>(y) * w * 4);
    }
    return out;
  }
  Taps tx = area_taps(w, out_w), ty = area_taps(h, out_h);
  reduce_rows(rgba, stride, static_cast<std::size_t>(w) * 4, ty, out_h, [&](std::uint32_t oy, const std::uint32_t* acc) {
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4;
    for (std::uint32_t ox = 0; ox < out_w; ++ox) {
      std::uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
      const std::uint32_t* p = acc + static_cast<std::size_t>(tx.first[ox]) * 4;
      for (std::uint32_t k = tx.offset[ox]; k < tx.offset[ox + 1]; ++k, p += 4) {
        const std::uint32_t wgt = tx.weights[k];
        a0 += wgt * ((p[0] + 128) >> 8);
        a1 += wgt * ((p[1] + 128) >> 8);
        a2 += wgt * ((p[2] + 128) >> 8);
        a3 += wgt * ((p[3] + 128) >> 8);
      }
      dst[ox * 4 + 0] = static_cast<std::uint8_t>((a0 + (1u << 23)) >> 24);
      dst[ox * 4 + 1] = static_cast<std::uint8_t>((a1 + (1u << 23)) >> 24);
      dst[ox * 4 + 2] = static_cast<std::uint8_t>((a2 + (1u << 23)) >> 24);
      dst[ox * 4 + 3] = static_cast<std::uint8_t>((a3 + (1u << 23)) >> 24);
    }
  });
  return out;
}

PreviewFrame box_resize_yuyv(const std::uint8_t* yuyv, std::uint32_t w, std::uint32_t h, std::size_t stride,
                             std::uint32_t out_w, std::uint32_t out_h) {
  PreviewFrame out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  Taps tx = area_taps(w, out_w), ty = area_taps(h, out_h);
  // The colour conversion is linear, so the box mean is taken on Y, U and V and only the reduced
  // picture is converted.
  reduce_rows(yuyv, stride, static_cast<std::size_t>(w) * 2, ty, out_h, [&](std::uint32_t oy, const std::uint32_t* acc) {
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4;
    for (std::uint32_t ox = 0; ox < out_w; ++ox) {
      std::uint32_t ay = 0, au = 0, av = 0;
      std::uint32_t x = tx.first[ox];
      for (std::uint32_t k = tx.offset[ox]; k < tx.offset[ox + 1]; ++k, ++x) {
        const std::uint32_t wgt = tx.weights[k];
        const std::uint32_t* pair = acc + static_cast<std::size_t>(x & ~1u) * 2;
        ay += wgt * ((acc[static_cast<std::size_t>(x) * 2] + 128) >> 8);
        au += wgt * ((pair[1] + 128) >> 8);
        av += wgt * ((pair[3] + 128) >> 8);
      }
      // 8.8 fixed-point Y, U, V of the output pixel.
      int Y = static_cast<int>((ay + (1u << 15)) >> 16) - 16 * 256;
      int U = static_cast<int>((au + (1u << 15)) >> 16) - 128 * 256;
      int V = static_cast<int>((av + (1u << 15)) >> 16) - 128 * 256;
      // BT.601 video range: R = 1.164 Y + 1.596 V, G = 1.164 Y - 0.392 U - 0.813 V, B = 1.164 Y + 2.017 U.
      std::int64_t yy = 298LL * Y;
      int r = static_cast<int>((yy + 409LL * V + (1 << 15)) >> 16);
      int g = static_cast<int>((yy - 100LL * U - 208LL * V + (1 << 15)) >> 16);
      int b = static_cast<int>((yy + 516LL * U + (1 << 15)) >> 16);
      dst[ox * 4 + 0] = clamp8(r);
      dst[ox * 4 + 1] = clamp8(g);
      dst[ox * 4 + 2] = clamp8(b);
      dst[ox * 4 + 3] = 255;
    }
  });
  return out;
}

namespace {

core::Result<PreviewFrame> decode_mjpeg(const platform::CaptureFrame& frame, std::uint32_t min_w, std::uint32_t min_h) {
  jpeg::DecodeLimits limits;
  limits.reduce_to_width = min_w;
  limits.reduce_to_height = min_h;
  // A live frame may come out of the DCT-domain reduction at its final size or a little above;
  // the box filter takes it the rest of the way.
  limits.reduce_gap = 1.0;
  return jpeg::decode(frame.data, limits);
}

bool frame_bytes_ok(const platform::CaptureFrame& frame) {
  std::size_t need = static_cast<std::size_t>(frame.width) * frame.height *
                     (frame.format == platform::PixelFormat::Yuyv ? 2 : 4);
  return frame.width > 0 && frame.height > 0 && frame.data.size() >= need;
}

}  // namespace

core::Result<PreviewFrame> capture_frame_to_preview(const platform::CaptureFrame& frame, std::uint32_t max_w,
                                                    std::uint32_t max_h) {
  if (frame.format == platform::PixelFormat::Mjpeg) {
    auto full = decode_mjpeg(frame, max_w, max_h);
    if (!full) return full;
    Size s = reduce_size(full->width, full->height, max_w, max_h);
    if (s.width == full->width && s.height == full->height) return full;
    return box_resize_rgba(full->pixels.data(), full->width, full->height, static_cast<std::size_t>(full->width) * 4,
                           s.width, s.height);
  }
  if (!frame_bytes_ok(frame)) return core::fail_other("Invalid camera preview buffer");
  Size s = reduce_size(frame.width, frame.height, max_w, max_h);
  if (frame.format == platform::PixelFormat::Yuyv) {
    return box_resize_yuyv(frame.data.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 2,
                           s.width, s.height);
  }
  PreviewFrame f = box_resize_rgba(frame.data.data(), frame.width, frame.height,
                                   static_cast<std::size_t>(frame.width) * 4, s.width, s.height);
  for (std::size_t i = 3; i < f.pixels.size(); i += 4) f.pixels[i] = 255;
  return f;
}

core::Result<PreviewFrame> capture_frame_to_rgba(const platform::CaptureFrame& frame) {
  if (frame.format == platform::PixelFormat::Mjpeg) return decode_mjpeg(frame, 0, 0);
  if (!frame_bytes_ok(frame)) return core::fail_other("Invalid camera frame buffer");
  if (frame.format == platform::PixelFormat::Yuyv) {
    return box_resize_yuyv(frame.data.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 2,
                           frame.width, frame.height);
  }
  PreviewFrame f{frame.width, frame.height, frame.data};
  f.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
  for (std::size_t i = 3; i < f.pixels.size(); i += 4) f.pixels[i] = 255;
  return f;
}

}  // namespace camera
