// The live frame path is the program's hottest loop: at -O2 g++ only vectorises loops it deems
// very cheap, which leaves the four-channel filter taps and the colour conversions below scalar.
// -O3 turns them into packed 16-bit arithmetic (SSE2, no target options needed). Set before every
// include, so the library's inline helpers share the options and still inline here. Only g++ has the
// pragma (clang, which the static analysis runs on, would warn).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "camera/camera_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "camera/camera_jpeg.h"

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

// A horizontal filter over four 16-bit channels a pixel with a weight per channel (loaded as
// one vector, where a shared weight would need a broadcast every tap): first[o] is a pixel index,
// weight[(o * taps + k) * 4 + c] the share of channel c of pixel first[o] + k.
struct Lanes {
  std::uint32_t dst = 0;
  std::uint32_t taps = 0;
  std::vector<std::uint32_t> first;
  std::vector<std::uint16_t> weight;
};

// The axis with the same share for all four channels (RGBA).
Lanes same_lanes(const Axis& ax) {
  Lanes l;
  l.dst = ax.dst;
  l.taps = ax.taps;
  l.first = ax.first;
  l.weight.resize(ax.weight.size() * 4);
  for (std::size_t i = 0; i < ax.weight.size(); ++i) {
    for (int c = 0; c < 4; ++c) l.weight[i * 4 + c] = ax.weight[i];
  }
  return l;
}

// The axis over YUYV pairs (Y0 U Y1 V as one four-channel pixel): a pair's Y0 and Y1 lanes take
// the shares of its two pixels, its U and V lanes their sum, since both pixels carry that chroma.
// The filtered Y is then lane 0 + lane 2.
Lanes pair_lanes(const Axis& ax) {
  const std::uint32_t pairs = (ax.src + 1) / 2;
  std::uint32_t taps = 1;
  for (std::uint32_t o = 0; o < ax.dst; ++o) {
    taps = std::max(taps, ((ax.first[o] + ax.taps - 1) >> 1) - (ax.first[o] >> 1) + 1);
  }
  Lanes l;
  l.dst = ax.dst;
  l.taps = taps;
  l.first.resize(ax.dst);
  l.weight.assign(static_cast<std::size_t>(ax.dst) * taps * 4, 0);
  for (std::uint32_t o = 0; o < ax.dst; ++o) {
    const std::uint32_t start = std::min(ax.first[o] >> 1, pairs - taps);
    l.first[o] = start;
    std::vector<std::uint32_t> wide(static_cast<std::size_t>(taps) * 4, 0);
    for (std::uint32_t k = 0; k < ax.taps; ++k) {
      const std::uint32_t x = ax.first[o] + k;
      const std::uint32_t w = ax.weight[static_cast<std::size_t>(o) * ax.taps + k];
      std::uint32_t* lane = wide.data() + static_cast<std::size_t>((x >> 1) - start) * 4;
      lane[(x & 1) ? 2 : 0] += w;
      lane[1] += w;
      lane[3] += w;
    }
    for (std::size_t i = 0; i < wide.size(); ++i) {
      l.weight[static_cast<std::size_t>(o) * taps * 4 + i] =
          static_cast<std::uint16_t>(std::min<std::uint32_t>(wide[i], 65535));
    }
  }
  return l;
}

// The filters of one reduction. The camera thread reduces frames of one size over and over: each
// thread keeps its last few plans.
struct Plan {
  std::uint32_t w = 0, h = 0;
  bool pairs = false;
  Axis y;
  Lanes x;
};

const Plan& plan_for(std::uint32_t w, std::uint32_t h, std::uint32_t out_w, std::uint32_t out_h, bool pairs) {
  thread_local std::array<Plan, 4> cache;
  thread_local std::size_t next = 0;
  for (const Plan& p : cache) {
    if (p.y.taps != 0 && p.w == w && p.h == h && p.x.dst == out_w && p.y.dst == out_h && p.pairs == pairs) return p;
  }
  Plan& slot = cache[next];
  next = (next + 1) % cache.size();
  slot.w = w;
  slot.h = h;
  slot.pairs = pairs;
  slot.y = make_axis(h, out_h);
  const Axis ax = make_axis(w, out_w);
  slot.x = pairs ? pair_lanes(ax) : same_lanes(ax);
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
  std::unique_ptr<std::uint16_t[]> rows, px, words;
  std::size_t rows_cap = 0, px_cap = 0, words_cap = 0;
};

Scratch& thread_scratch() {
  thread_local Scratch s;
  return s;
}

// The high half of a 16 × 16-bit product (one packed instruction for eight lanes).
inline std::uint16_t mulhi(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>((static_cast<std::uint32_t>(a) * b) >> 16);
}

inline std::uint16_t tap(std::uint8_t v, std::uint16_t w) { return mulhi(static_cast<std::uint16_t>(v << 8), w); }

// The kernels below run over whole rows. Built twice on x86-64, for AVX2 (16 lanes a vector) and
// for the baseline (SSE2, 8 lanes), the loader picking one when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ROW_KERNEL [[gnu::noinline, gnu::target_clones("avx2", "default")]]
#else
#define ROW_KERNEL [[gnu::noinline]]
#endif

// Up to three rows in one pass (the accumulator is written once), further rows added after.
// Kept out of line: inlined into the tap loop they lose the no-alias promise and stay scalar.
ROW_KERNEL void rows1(std::uint16_t* __restrict acc, std::size_t n, const std::uint8_t* __restrict r0,
                      std::uint16_t w0) {
  for (std::size_t i = 0; i < n; ++i) acc[i] = tap(r0[i], w0);
}

ROW_KERNEL void rows2(std::uint16_t* __restrict acc, std::size_t n, const std::uint8_t* __restrict r0, std::uint16_t w0,
                      const std::uint8_t* __restrict r1, std::uint16_t w1) {
  for (std::size_t i = 0; i < n; ++i) acc[i] = static_cast<std::uint16_t>(tap(r0[i], w0) + tap(r1[i], w1));
}

ROW_KERNEL void rows3(std::uint16_t* __restrict acc, std::size_t n, const std::uint8_t* __restrict r0, std::uint16_t w0,
                      const std::uint8_t* __restrict r1, std::uint16_t w1, const std::uint8_t* __restrict r2,
                      std::uint16_t w2) {
  for (std::size_t i = 0; i < n; ++i) {
    acc[i] = static_cast<std::uint16_t>(tap(r0[i], w0) + tap(r1[i], w1) + tap(r2[i], w2));
  }
}

ROW_KERNEL void add_row(std::uint16_t* __restrict acc, std::size_t n, const std::uint8_t* __restrict r,
                        std::uint16_t w) {
  for (std::size_t i = 0; i < n; ++i) acc[i] = static_cast<std::uint16_t>(acc[i] + tap(r[i], w));
}

// Vertical pass of output row `oy` on raw interleaved bytes: acc[i] = Σ share × byte, in 8.8 fixed
// point (at most 255.0). Contiguous rows, so each is a packed multiply-add over the row. Each
// source row may stand for 2^vshift rows of the axis (a subsampled chroma plane): the shares of
// the axis rows it stands for are added up.
void vertical(const std::uint8_t* src, std::size_t stride, std::size_t row_bytes, const Axis& ay, std::uint32_t oy,
              std::uint16_t* acc, std::uint32_t vshift = 0) {
  const std::uint16_t* w = ay.weight.data() + static_cast<std::size_t>(oy) * ay.taps;
  const std::uint8_t* row[3] = {};
  std::uint16_t share[3] = {};
  std::uint32_t n = 0;
  auto emit = [&](std::uint32_t r, std::uint32_t sh) {
    if (sh == 0) return;
    const auto wk = static_cast<std::uint16_t>(std::min<std::uint32_t>(sh, 65535));
    const std::uint8_t* p = src + static_cast<std::size_t>(r) * stride;
    if (n < 3) {
      row[n] = p;
      share[n] = wk;
    } else if (n == 3) {
      rows3(acc, row_bytes, row[0], share[0], row[1], share[1], row[2], share[2]);
      add_row(acc, row_bytes, p, wk);
    } else {
      add_row(acc, row_bytes, p, wk);
    }
    ++n;
  };
  std::uint32_t cur = ay.first[oy] >> vshift, sum = 0;
  for (std::uint32_t k = 0; k < ay.taps; ++k) {
    const std::uint32_t r = (ay.first[oy] + k) >> vshift;
    if (r != cur) {
      emit(cur, sum);
      cur = r;
      sum = 0;
    }
    sum += w[k];
  }
  emit(cur, sum);
  if (n == 1) rows1(acc, row_bytes, row[0], share[0]);
  if (n == 2) rows2(acc, row_bytes, row[0], share[0], row[1], share[1]);
  if (n == 3) rows3(acc, row_bytes, row[0], share[0], row[1], share[1], row[2], share[2]);
}

// Horizontal pass over four 8.8 channels a pixel: out (four 8.8 channels a pixel) = Σ share ×
// pixel. TAPS fixed: the channel lanes become one packed multiply a tap.
template <std::size_t TAPS>
void horizontal4_fixed(const std::uint16_t* __restrict in, const Lanes& lx, std::uint16_t* __restrict out) {
  const std::uint32_t* __restrict first = lx.first.data();
  const std::uint16_t* __restrict weight = lx.weight.data();
  const std::size_t n = lx.dst;
  for (std::size_t o = 0; o < n; ++o) {
    const std::uint16_t* __restrict p = in + static_cast<std::size_t>(first[o]) * 4;
    const std::uint16_t* __restrict w = weight + o * TAPS * 4;
    std::uint16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 0; k < TAPS; ++k) {
      s0 += mulhi(p[k * 4 + 0], w[k * 4 + 0]);
      s1 += mulhi(p[k * 4 + 1], w[k * 4 + 1]);
      s2 += mulhi(p[k * 4 + 2], w[k * 4 + 2]);
      s3 += mulhi(p[k * 4 + 3], w[k * 4 + 3]);
    }
    out[o * 4 + 0] = s0;
    out[o * 4 + 1] = s1;
    out[o * 4 + 2] = s2;
    out[o * 4 + 3] = s3;
  }
}

void horizontal4_any(const std::uint16_t* __restrict in, const Lanes& lx, std::uint16_t* __restrict out) {
  for (std::size_t o = 0; o < lx.dst; ++o) {
    const std::uint16_t* p = in + static_cast<std::size_t>(lx.first[o]) * 4;
    const std::uint16_t* w = lx.weight.data() + o * lx.taps * 4;
    std::uint16_t s[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < static_cast<std::size_t>(lx.taps) * 4; ++i) s[i % 4] += mulhi(p[i], w[i]);
    for (int c = 0; c < 4; ++c) out[o * 4 + c] = s[c];
  }
}

[[gnu::noinline]] void horizontal4(const std::uint16_t* in, const Lanes& lx, std::uint16_t* out) {
  switch (lx.taps) {
    case 1:
      return horizontal4_fixed<1>(in, lx, out);
    case 2:
      return horizontal4_fixed<2>(in, lx, out);
    case 3:
      return horizontal4_fixed<3>(in, lx, out);
    case 4:
      return horizontal4_fixed<4>(in, lx, out);
    case 5:
      return horizontal4_fixed<5>(in, lx, out);
    default:
      return horizontal4_any(in, lx, out);
  }
}

// 8.8 fixed point to bytes, rounding half up; alpha 255 when `opaque`.
ROW_KERNEL void pack_rgba(const std::uint16_t* __restrict in, std::size_t n_px, bool opaque,
                          std::uint8_t* __restrict out) {
  for (std::size_t i = 0; i < n_px * 4; ++i) out[i] = static_cast<std::uint8_t>((in[i] + 128u) >> 8);
  if (opaque) {
    for (std::size_t i = 0; i < n_px; ++i) out[i * 4 + 3] = 255;
  }
}

// The colour conversions work on 16-bit lanes in 8.5 fixed point (every partial sum stays inside
// ±32767, and SSE2 clamps 16-bit lanes in one instruction each way); a coefficient c < 1 is the
// high half of the product with c × 65536.
using i16 = std::int16_t;

inline i16 scaled(i16 v, i16 c) { return static_cast<i16>((static_cast<std::int32_t>(v) * c) >> 16); }

inline std::uint16_t to8(i16 v5) {
  const auto v = static_cast<i16>(static_cast<i16>(v5 + 16) >> 5);
  return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The RGBA bytes of a pixel as two 16-bit words (R | G << 8, B | A << 8; little-endian): two
// interleaved streams, which the vectoriser stores with unpacks where four byte streams go
// through memory one byte at a time.
static_assert(std::endian::native == std::endian::little);

// Filtered YUYV pairs (8.8: Y0 share, U, Y1 share, V; Y their sum) to RGBA, BT.601 video range:
// R = 1.164 Y + 1.596 V, G = 1.164 Y - 0.392 U - 0.813 V, B = 1.164 Y + 2.017 U.
ROW_KERNEL void pairs_to_rgba(const std::uint16_t* __restrict in, std::size_t n_px, std::uint16_t* __restrict out) {
  for (std::size_t i = 0; i < n_px; ++i) {
    const auto y = static_cast<i16>(static_cast<i16>((in[i * 4 + 0] >> 3) + (in[i * 4 + 2] >> 3)) - 16 * 32);
    const auto u = static_cast<i16>(static_cast<i16>(in[i * 4 + 1] >> 3) - 128 * 32);
    const auto v = static_cast<i16>(static_cast<i16>(in[i * 4 + 3] >> 3) - 128 * 32);
    const auto yl = static_cast<i16>(y + scaled(y, 10748));                                       // 1.164 Y
    const std::uint16_t r = to8(static_cast<i16>(yl + v + 2 * scaled(v, 19530)));                 // + 1.596 V
    const std::uint16_t g = to8(static_cast<i16>(yl - scaled(u, 25690) - v + scaled(v, 12255)));  // - 0.392 U - 0.813 V
    const std::uint16_t b = to8(static_cast<i16>(yl + 2 * u + scaled(u, 1114)));                  // + 2.017 U
    out[i * 2 + 0] = static_cast<std::uint16_t>(r | g << 8);
    out[i * 2 + 1] = static_cast<std::uint16_t>(b | 0xFF00);
  }
}

// Vertically reduced planes (8.8) as YUYV-like pairs (Y0 Cb Y1 Cr) for chroma halved across,
// the layout pair_lanes filters. An unpaired last pixel (odd width) has its own chroma sample.
ROW_KERNEL void planes_to_pairs(const std::uint16_t* __restrict y, const std::uint16_t* __restrict cb,
                                const std::uint16_t* __restrict cr, std::uint32_t w, std::uint16_t* __restrict out) {
  const std::size_t pairs = w / 2;
  for (std::size_t p = 0; p < pairs; ++p) {
    out[p * 4 + 0] = y[p * 2];
    out[p * 4 + 1] = cb[p];
    out[p * 4 + 2] = y[p * 2 + 1];
    out[p * 4 + 3] = cr[p];
  }
  if (w % 2 != 0) {
    out[pairs * 4 + 0] = y[pairs * 2];
    out[pairs * 4 + 1] = cb[pairs];
    out[pairs * 4 + 2] = 0;
    out[pairs * 4 + 3] = cr[pairs];
  }
}

// Vertically reduced planes (8.8) as four channels a pixel (Y, Cb, Cr, unused), every pixel
// carrying the chroma sample that covers it; grey (no chroma) gets neutral chroma.
ROW_KERNEL void planes_to_yuvx(const std::uint16_t* __restrict y, const std::uint16_t* __restrict cb,
                               const std::uint16_t* __restrict cr, std::uint32_t w, std::uint32_t hshift,
                               std::uint16_t* __restrict out) {
  for (std::uint32_t x = 0; x < w; ++x) {
    out[x * 4 + 0] = y[x];
    out[x * 4 + 1] = cb ? cb[x >> hshift] : static_cast<std::uint16_t>(128 * 256);
    out[x * 4 + 2] = cr ? cr[x >> hshift] : static_cast<std::uint16_t>(128 * 256);
    out[x * 4 + 3] = 0;
  }
}

// Filtered full-range Y, Cb, Cr (8.8; as JPEG files hold them) to RGBA, from pairs (Y0 share, Cb,
// Y1 share, Cr) or from single pixels (Y, Cb, Cr, unused):
// R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb (Cb, Cr centred on 128).
template <bool PAIRS>
ROW_KERNEL void ycc_to_rgba(const std::uint16_t* __restrict in, std::size_t n_px, std::uint16_t* __restrict out) {
  for (std::size_t i = 0; i < n_px; ++i) {
    const auto y = static_cast<i16>(PAIRS ? (in[i * 4] >> 3) + (in[i * 4 + 2] >> 3) : in[i * 4] >> 3);
    const auto cb = static_cast<i16>(static_cast<i16>(in[i * 4 + 1] >> 3) - 128 * 32);
    const auto cr = static_cast<i16>(static_cast<i16>(in[i * 4 + (PAIRS ? 3 : 2)] >> 3) - 128 * 32);
    const std::uint16_t r = to8(static_cast<i16>(y + cr + scaled(cr, 26345)));  // + 1.402 Cr
    const std::uint16_t g =
        to8(static_cast<i16>(y - scaled(cb, 22554) - cr + scaled(cr, 18734)));      // - 0.344136 Cb - 0.714136 Cr
    const std::uint16_t b = to8(static_cast<i16>(y + 2 * cb - scaled(cb, 14942)));  // + 1.772 Cb
    out[i * 2 + 0] = static_cast<std::uint16_t>(r | g << 8);
    out[i * 2 + 1] = static_cast<std::uint16_t>(b | 0xFF00);
  }
}

// The shares of one axis as whole numbers that add up exactly: in units of 1/dst of a source
// pixel, output i covers [i·src, (i+1)·src) and source j covers [j·dst, (j+1)·dst), so output i
// takes from source first[i] + k the overlap weight[start[i] + k] (at most dst), and its shares add
// up to src. When enlarging an output pixel lies inside one or two source pixels.
struct ExactAxis {
  std::vector<std::uint32_t> first, start;  // start has dst + 1 entries
  std::vector<std::uint32_t> weight;
};

ExactAxis exact_axis(std::uint32_t src, std::uint32_t dst) {
  ExactAxis a;
  a.first.resize(dst);
  a.start.resize(static_cast<std::size_t>(dst) + 1);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const std::uint64_t lo = std::uint64_t{i} * src, hi = lo + src;
    const auto j0 = static_cast<std::uint32_t>(lo / dst);
    const auto j1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(src, (hi + dst - 1) / dst));
    a.first[i] = j0;
    a.start[i] = static_cast<std::uint32_t>(a.weight.size());
    for (std::uint32_t j = j0; j < j1; ++j) {
      const std::uint64_t from = std::max<std::uint64_t>(lo, std::uint64_t{j} * dst);
      const std::uint64_t to = std::min<std::uint64_t>(hi, (std::uint64_t{j} + 1) * dst);
      a.weight.push_back(static_cast<std::uint32_t>(to - from));
    }
  }
  a.start[dst] = static_cast<std::uint32_t>(a.weight.size());
  return a;
}

// The box filter in whole numbers, for reductions so large that the 16-bit filter's rounding over
// its many taps would show: each output byte is the area sum of its source bytes, rounded once.
// A picture of one colour stays that colour exactly.
PreviewFrame resize_rgba_exact(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::size_t stride,
                               std::uint32_t out_w, std::uint32_t out_h, bool opaque, PreviewFrame out) {
  const ExactAxis ax = exact_axis(w, out_w), ay = exact_axis(h, out_h);
  const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint32_t> acc(row_bytes);  // Σ byte × share down a column: at most 255 × h
  const std::uint64_t area = std::uint64_t{w} * h;
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (std::uint32_t k = ay.start[oy]; k < ay.start[oy + 1]; ++k) {
      const std::uint8_t* __restrict row = rgba + static_cast<std::size_t>(ay.first[oy] + (k - ay.start[oy])) * stride;
      const std::uint32_t wy = ay.weight[k];
      std::uint32_t* __restrict a = acc.data();
      for (std::size_t i = 0; i < row_bytes; ++i) a[i] += row[i] * wy;
    }
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4;
    for (std::uint32_t ox = 0; ox < out_w; ++ox) {
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t k = ax.start[ox]; k < ax.start[ox + 1]; ++k) {
        const std::uint32_t* p = acc.data() + static_cast<std::size_t>(ax.first[ox] + (k - ax.start[ox])) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += std::uint64_t{p[c]} * ax.weight[k];
      }
      for (int c = 0; c < 4; ++c) dst[ox * 4 + c] = static_cast<std::uint8_t>((sum[c] + area / 2) / area);
      if (opaque) dst[ox * 4 + 3] = 255;
    }
  }
  return out;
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
  // The 16-bit filter truncates each tap's product, by less than 1/256 of a level a tap on each
  // axis, and an axis of ratio r has at most r + 2 taps: while the two ratios add up to at most 62,
  // a picture of one colour loses well under half a level and rounds back to itself. Larger
  // reductions take the whole numbers.
  if (std::uint64_t{w} * out_h + std::uint64_t{h} * out_w > std::uint64_t{out_w} * out_h * 62)
    return resize_rgba_exact(rgba, w, h, stride, out_w, out_h, opaque, std::move(out));
  const Plan& plan = plan_for(w, h, out_w, out_h, false);
  Scratch& s = thread_scratch();
  std::uint16_t* acc = scratch(s.rows, s.rows_cap, static_cast<std::size_t>(w) * 4);
  std::uint16_t* px = scratch(s.px, s.px_cap, static_cast<std::size_t>(out_w) * 4);
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    vertical(rgba, stride, static_cast<std::size_t>(w) * 4, plan.y, oy, acc);
    horizontal4(acc, plan.x, px);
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
  const Plan& plan = plan_for(w, h, out_w, out_h, true);
  Scratch& s = thread_scratch();
  // The vertically reduced row, plus room to complete an unpaired last pixel.
  std::uint16_t* acc = scratch(s.rows, s.rows_cap, static_cast<std::size_t>(w) * 2 + 2);
  std::uint16_t* px = scratch(s.px, s.px_cap, static_cast<std::size_t>(out_w) * 4);
  std::uint16_t* words = scratch(s.words, s.words_cap, static_cast<std::size_t>(out_w) * 2);
  // The colour conversion is linear, so the box mean is taken on Y, U and V and only the reduced
  // picture is converted.
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    vertical(yuyv, stride, static_cast<std::size_t>(w) * 2, plan.y, oy, acc);
    if (w % 2 != 0) {
      // An unpaired last pixel (odd width) has its own U and takes V from the pair before it
      // (neutral when there is none).
      acc[static_cast<std::size_t>(w) * 2] = 0;
      acc[static_cast<std::size_t>(w) * 2 + 1] = w > 1 ? acc[static_cast<std::size_t>(w) * 2 - 3] : 128 * 256;
    }
    horizontal4(acc, plan.x, px);
    pairs_to_rgba(px, out_w, words);
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4, words,
                static_cast<std::size_t>(out_w) * 4);
  }
  return out;
}

PreviewFrame box_resize_ycc(const YccPlanes& src, std::uint32_t out_w, std::uint32_t out_h) {
  PreviewFrame out;
  out.width = out_w;
  out.height = out_h;
  out.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  const std::uint32_t w = src.width, h = src.height;
  if (out_w == 0 || out_h == 0 || w == 0 || h == 0) return out;
  const bool chroma = src.plane[1] && src.plane[2];
  const bool pairs = chroma && src.hshift == 1;
  const std::size_t cw = chroma ? ((static_cast<std::size_t>(w) - 1) >> src.hshift) + 1 : 0;
  const Plan& plan = plan_for(w, h, out_w, out_h, pairs);
  Scratch& s = thread_scratch();
  // One buffer: the vertically reduced planes, then the row as four channels a pixel or pair.
  std::uint16_t* acc = scratch(s.rows, s.rows_cap, static_cast<std::size_t>(w) * 5 + cw * 2 + 4);
  std::uint16_t* cb = acc + w;
  std::uint16_t* cr = cb + cw;
  std::uint16_t* row = cr + cw;
  std::uint16_t* px = scratch(s.px, s.px_cap, static_cast<std::size_t>(out_w) * 4);
  std::uint16_t* words = scratch(s.words, s.words_cap, static_cast<std::size_t>(out_w) * 2);
  // The colour conversion is linear, so the box mean is taken on Y, Cb and Cr and only the reduced
  // picture is converted.
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    vertical(src.plane[0], src.stride[0], w, plan.y, oy, acc);
    if (chroma) {
      vertical(src.plane[1], src.stride[1], cw, plan.y, oy, cb, src.vshift);
      vertical(src.plane[2], src.stride[2], cw, plan.y, oy, cr, src.vshift);
    }
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(oy) * out_w * 4;
    if (pairs) {
      planes_to_pairs(acc, cb, cr, w, row);
      horizontal4(row, plan.x, px);
      ycc_to_rgba<true>(px, out_w, words);
    } else {
      planes_to_yuvx(acc, chroma ? cb : nullptr, chroma ? cr : nullptr, w, src.hshift, row);
      horizontal4(row, plan.x, px);
      ycc_to_rgba<false>(px, out_w, words);
    }
    std::memcpy(dst, words, static_cast<std::size_t>(out_w) * 4);
  }
  return out;
}

namespace {

bool frame_bytes_ok(const platform::CaptureFrame& frame) {
  std::size_t need =
      static_cast<std::size_t>(frame.width) * frame.height * (frame.format == platform::PixelFormat::Yuyv ? 2 : 4);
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
