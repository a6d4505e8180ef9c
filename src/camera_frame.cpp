#include "camera_frame.h"

// The live frame path is the program's hottest loop: at -O2 g++ only vectorises loops it deems
// very cheap, which leaves the four-channel filter taps below scalar. -O3 turns them into packed
// 16-bit multiplies (SSE2, no target options needed).
#pragma GCC optimize("O3")

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "camera_jpeg.h"

namespace camera {
namespace {

std::uint32_t round_side(double v) {
  double r = std::round(v);  // halves away from zero
  if (r < 1.0) return 1;
  if (r > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// The box filter of one axis in 16-bit fixed point. Every output index reads `taps` consecutive
// source indices from first[i] (the same count for all, padded with zero weights, so the inner
// loops have a fixed length); weight[i * taps + k] is the covered share of source first[i] + k,
// in units of 1/65536 (at most 65535: a source pixel that alone makes an output pixel is taken at
// 65535/65536, which the rounding of the result absorbs).
struct Axis {
  std::uint32_t src = 0;
  std::uint32_t dst = 0;
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;
  std::vector<std::uint16_t> weight;
};

Axis make_axis(std::uint32_t src, std::uint32_t dst) {
  struct Span {
    std::uint32_t first = 0;
    std::vector<std::uint32_t> w;
  };
  std::vector<Span> spans(dst);
  const double scale = static_cast<double>(src) / dst;
  std::uint32_t taps = 1;
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    auto j0 = static_cast<std::uint32_t>(std::floor(a));
    auto j1 = std::min<std::uint32_t>(src, static_cast<std::uint32_t>(std::ceil(b)));
    if (j1 <= j0) j1 = std::min(src, j0 + 1);
    if (j0 >= src) j0 = src - 1;
    Span& s = spans[i];
    s.first = j0;
    std::uint32_t total = 0;
    for (std::uint32_t j = j0; j < j1; ++j) {
      const double cover = std::min(b, j + 1.0) - std::max(a, static_cast<double>(j));
      auto w = static_cast<std::uint32_t>(std::lround(std::max(0.0, cover) / (b - a) * 65536.0));
      s.w.push_back(w);
      total += w;
    }
    // Taps the area only touches at its edge carry nothing: leave them out.
    while (s.w.size() > 1 && s.w.back() == 0) s.w.pop_back();
    while (s.w.size() > 1 && s.w.front() == 0) {
      s.w.erase(s.w.begin());
      ++s.first;
    }
    // Make the weights sum to exactly one, putting the rounding on the largest tap.
    auto big = std::max_element(s.w.begin(), s.w.end());
    *big = static_cast<std::uint32_t>(static_cast<std::int64_t>(*big) + 65536 - static_cast<std::int64_t>(total));
    taps = std::max(taps, static_cast<std::uint32_t>(s.w.size()));
  }
  Axis axis;
  axis.src = src;
  axis.dst = dst;
  axis.taps = taps;
  axis.first.resize(dst);
  axis.weight.assign(static_cast<std::size_t>(dst) * taps, 0);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const Span& s = spans[i];
    // Pad at the end, or at the front where the end would run past the last source index.
    const std::uint32_t start = std::min(s.first, src - taps);
    axis.first[i] = start;
    for (std::size_t k = 0; k < s.w.size(); ++k) {
      axis.weight[static_cast<std::size_t>(i) * taps + (s.first - start) + k] =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(s.w[k], 65535));
    }
  }
  return axis;
}

// Both axes of one reduction. The camera thread reduces frames of one size over and over: each
// thread keeps its last few plans.
struct Plan {
  Axis x, y;
};

const Plan& plan_for(std::uint32_t w, std::uint32_t h, std::uint32_t out_w, std::uint32_t out_h) {
  thread_local std::array<Plan, 4> cache;
  thread_local std::size_t next = 0;
  for (const Plan& p : cache) {
    if (p.x.taps != 0 && p.x.src == w && p.x.dst == out_w && p.y.src == h && p.y.dst == out_h) return p;
  }
  Plan& slot = cache[next];
  next = (next + 1) % cache.size();
  slot.x = make_axis(w, out_w);
  slot.y = make_axis(h, out_h);
  return slot;
}

// Scratch rows reused from frame to frame on each thread (no clearing: every element is written
// before it is read).
template <class T>
T* scratch(std::unique_ptr<T[]>& buf, std::size_t& cap, std::size_t n) {
  if (cap < n) {
    buf.reset(new T[n]);
    cap = n;
  }
  return buf.get();
}

struct Scratch {
  std::unique_ptr<std::uint16_t[]> rows, px;
  std::size_t rows_cap = 0, px_cap = 0;
};

Scratch& thread_scratch() {
  thread_local Scratch s;
  return s;
}

// The high half of a 16 × 16-bit product (one packed instruction for eight lanes).
inline std::uint16_t mulhi(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(a) * b) >> 16);
}

// Vertical pass of output row `oy` on raw interleaved bytes: acc[i] = Σ share × byte, in 8.8 fixed
// point (at most 255.0). Contiguous rows, so every tap is one packed multiply-add over the row.
void vertical(const std::uint8_t* src, std::size_t stride, std::size_t row_bytes, const Axis& ay, std::uint32_t oy,
              std::uint16_t* __restrict acc) {
  const std::uint16_t* w = ay.weight.data() + static_cast<std::size_t>(oy) * ay.taps;
  const std::uint8_t* base = src + static_cast<std::size_t>(ay.first[oy]) * stride;
  bool started = false;
  for (std::uint32_t k = 0; k < ay.taps; ++k) {
    const std::uint16_t wk = w[k];
    if (wk == 0) continue;
    const std::uint8_t* __restrict row = base + static_cast<std::size_t>(k) * stride;
    if (!started) {
      for (std::size_t i = 0; i < row_bytes; ++i) acc[i] = mulhi(static_cast<std::uint16_t>(row[i] << 8), wk);
      started = true;
    } else {
      for (std::size_t i = 0; i < row_bytes; ++i) acc[i] += mulhi(static_cast<std::uint16_t>(row[i] << 8), wk);
    }
  }
}

// Horizontal pass over four 8.8 channels a pixel: out (four 8.8 channels a pixel) = Σ share ×
// pixel. TAPS fixed: the channel lanes become one packed multiply a tap.
template <std::size_t TAPS>
void horizontal4_fixed(const std::uint16_t* __restrict in, const Axis& ax, std::uint16_t* __restrict out) {
  const std::uint32_t* __restrict first = ax.first.data();
  const std::uint16_t* __restrict weight = ax.weight.data();
  const std::size_t n = ax.dst;
  for (std::size_t o = 0; o < n; ++o) {
    const std::uint16_t* __restrict p = in + static_cast<std::size_t>(first[o]) * 4;
    const std::uint16_t* __restrict w = weight + o * TAPS;
    std::uint16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 0; k < TAPS; ++k) {
      const std::uint32_t wk = w[k];
      s0 += static_cast<std::uint16_t>((p[k * 4 + 0] * wk) >> 16);
      s1 += static_cast<std::uint16_t>((p[k * 4 + 1] * wk) >> 16);
      s2 += static_cast<std::uint16_t>((p[k * 4 + 2] * wk) >> 16);
      s3 += static_cast<std::uint16_t>((p[k * 4 + 3] * wk) >> 16);
    }
    out[o * 4 + 0] = s0;
    out[o * 4 + 1] = s1;
    out[o * 4 + 2] = s2;
    out[o * 4 + 3] = s3;
  }
}

void horizontal4_any(const std::uint16_t* __restrict in, const Axis& ax, std::uint16_t* __restrict out) {
  for (std::uint32_t o = 0; o < ax.dst; ++o) {
    const std::uint16_t* p = in + static_cast<std::size_t>(ax.first[o]) * 4;
    const std::uint16_t* w = ax.weight.data() + static_cast<std::size_t>(o) * ax.taps;
    std::uint16_t s[4] = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < ax.taps; ++k, p += 4) {
      for (int c = 0; c < 4; ++c) s[c] += mulhi(p[c], w[k]);
    }
    for (int c = 0; c < 4; ++c) out[o * 4 + c] = s[c];
  }
}

void horizontal4(const std::uint16_t* in, const Axis& ax, std::uint16_t* out) {
  switch (ax.taps) {
    case 1: return horizontal4_fixed<1>(in, ax, out);
    case 2: return horizontal4_fixed<2>(in, ax, out);
    case 3: return horizontal4_fixed<3>(in, ax, out);
    case 4: return horizontal4_fixed<4>(in, ax, out);
    case 5: return horizontal4_fixed<5>(in, ax, out);
    default: return horizontal4_any(in, ax, out);
  }
}

// 8.8 fixed point to bytes, rounding half up; alpha 255 when `opaque`.
[[gnu::noinline]] void pack_rgba(const std::uint16_t* __restrict in, std::size_t n_px, bool opaque, std::uint8_t* __restrict out) {
  for (std::size_t i = 0; i < n_px * 4; ++i) out[i] = static_cast<std::uint8_t>((in[i] + 128u) >> 8);
  if (opaque) {
    for (std::size_t i = 0; i < n_px; ++i) out[i * 4 + 3] = 255;
  }
}

// One vertically reduced YUYV row (8.8) as four channels a pixel (Y, U, V, unused), every pixel
// carrying the chroma of its pair. A last unpaired pixel (odd width) has its own U and takes V
// from the pair before it (neutral when there is none).
[[gnu::noinline]] void yuyv_to_yuvx(const std::uint16_t* __restrict in, std::uint32_t w, std::uint16_t* __restrict out) {
  // A pair (Y0 U Y1 V) read as one 64-bit word gives both pixels with shifts and masks, which
  // vectorise where 16-bit lane shuffles would not.
  const std::uint32_t pairs = w / 2;
  for (std::uint32_t p = 0; p < pairs; ++p) {
    std::uint64_t pair;
    std::memcpy(&pair, in + static_cast<std::size_t>(p) * 4, 8);
    const std::uint64_t uv = (pair & 0xFFFF0000u) | ((pair >> 48) << 32);
    const std::uint64_t px[2] = {uv | (pair & 0xFFFFu), uv | ((pair >> 32) & 0xFFFFu)};
    std::memcpy(out + static_cast<std::size_t>(p) * 8, px, 16);
  }
  if (w % 2 != 0) {
    std::uint16_t* o = out + static_cast<std::size_t>(w - 1) * 4;
    o[0] = in[(w - 1) * 2];
    o[1] = in[(w - 1) * 2 + 1];
    o[2] = pairs > 0 ? in[(w - 1) * 2 - 1] : static_cast<std::uint16_t>(128 * 256);
    o[3] = 0;
  }
}

inline std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// 8.8 fixed-point Y, U, V (BT.601, video range) to RGBA:
// R = 1.164 Y + 1.596 V, G = 1.164 Y - 0.392 U - 0.813 V, B = 1.164 Y + 2.017 U.
[[gnu::noinline]] void yuvx_to_rgba(const std::uint16_t* __restrict in, std::size_t n_px, std::uint8_t* __restrict out) {
  for (std::size_t i = 0; i < n_px; ++i) {
    const int Y = static_cast<int>(in[i * 4 + 0]) - 16 * 256;
    const int U = static_cast<int>(in[i * 4 + 1]) - 128 * 256;
    const int V = static_cast<int>(in[i * 4 + 2]) - 128 * 256;
    const int yy = 298 * Y + (1 << 15);
    out[i * 4 + 0] = clamp8((yy + 409 * V) >> 16);
    out[i * 4 + 1] = clamp8((yy - 100 * U - 208 * V) >> 16);
    out[i * 4 + 2] = clamp8((yy + 516 * U) >> 16);
    out[i * 4 + 3] = 255;
  }
}

PreviewFrame resize_rgba(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::size_t stride,
                         std::uint32_t out_w, std::uint32_t out_h, bool opaque) {
  PreviewFrame out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  if (out_w == 0 || out_h == 0 || w == 0 || h == 0) return out;
  if (out_w == w && out_h == h) {
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * w * 4;
      std::copy_n(rgba + y * stride, static_cast<std::size_t>(w) * 4, dst);
      if (opaque) {
        for (std::uint32_t x = 0; x < w; ++x) dst[x * 4 + 3] = 255;
      }
    }
    return out;
  }
  const Plan& plan = plan_for(w, h, out_w, out_h);
  const Axis& ax = plan.x;
  const Axis& ay = plan.y;
  Scratch& s = thread_scratch();
  std::uint16_t* acc = scratch(s.rows, s.rows_cap, static_cast<std::size_t>(w) * 4);
  std::uint16_t* px = scratch(s.px, s.px_cap, static_cast<std::size_t>(out_w) * 4);
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    vertical(rgba, stride, static_cast<std::size_t>(w) * 4, ay, oy, acc);
    horizontal4(acc, ax, px);
    pack_rgba(px, out_w, opaque, out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4);
  }
  return out;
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
  return resize_rgba(rgba, w, h, stride, out_w, out_h, false);
}

PreviewFrame box_resize_yuyv(const std::uint8_t* yuyv, std::uint32_t w, std::uint32_t h, std::size_t stride,
                             std::uint32_t out_w, std::uint32_t out_h) {
  PreviewFrame out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  if (out_w == 0 || out_h == 0 || w == 0 || h == 0) return out;
  const Plan& plan = plan_for(w, h, out_w, out_h);
  const Axis& ax = plan.x;
  const Axis& ay = plan.y;
  Scratch& s = thread_scratch();
  // One buffer: the vertically reduced YUYV row, then the same row as four channels a pixel.
  std::uint16_t* acc = scratch(s.rows, s.rows_cap, static_cast<std::size_t>(w) * 6);
  std::uint16_t* yuvx = acc + static_cast<std::size_t>(w) * 2;
  std::uint16_t* px = scratch(s.px, s.px_cap, static_cast<std::size_t>(out_w) * 4);
  // The colour conversion is linear, so the box mean is taken on Y, U and V and only the reduced
  // picture is converted.
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    vertical(yuyv, stride, static_cast<std::size_t>(w) * 2, ay, oy, acc);
    yuyv_to_yuvx(acc, w, yuvx);
    horizontal4(yuvx, ax, px);
    yuvx_to_rgba(px, out_w, out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4);
  }
  return out;
}

namespace {

bool frame_bytes_ok(const platform::CaptureFrame& frame) {
  std::size_t need = static_cast<std::size_t>(frame.width) * frame.height *
                     (frame.format == platform::PixelFormat::Yuyv ? 2 : 4);
  return frame.width > 0 && frame.height > 0 && frame.data.size() >= need;
}

}  // namespace

core::Result<PreviewFrame> capture_frame_to_preview(const platform::CaptureFrame& frame, std::uint32_t max_w,
                                                    std::uint32_t max_h) {
  if (frame.format == platform::PixelFormat::Mjpeg) {
    return jpeg::decode_preview(frame.data, max_w, max_h, jpeg::PreviewFit::ReduceOnly);
  }
  if (!frame_bytes_ok(frame)) return core::fail_other("Invalid camera preview buffer");
  Size s = reduce_size(frame.width, frame.height, max_w, max_h);
  if (frame.format == platform::PixelFormat::Yuyv) {
    return box_resize_yuyv(frame.data.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 2,
                           s.width, s.height);
  }
  return resize_rgba(frame.data.data(), frame.width, frame.height, static_cast<std::size_t>(frame.width) * 4, s.width,
                     s.height, true);
}

core::Result<PreviewFrame> capture_frame_to_rgba(const platform::CaptureFrame& frame) {
  if (frame.format == platform::PixelFormat::Mjpeg) return jpeg::decode(frame.data);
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
