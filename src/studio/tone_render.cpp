#include "studio/tone_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace studio_store {
namespace {

inline float clampf(float v, float a, float b) { return v < a ? a : (v > b ? b : v); }
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
inline float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// round half away from zero, then limited to a byte
inline std::uint8_t to_byte(float v) {
  const float r = std::round(v);
  if (!(r == r)) return 0;  // NaN
  return r <= 0.0f ? 0 : (r >= 255.0f ? 255 : std::uint8_t(r));
}

bool nonzero(float v) { return !(v == 0.0f); }  // a NaN counts as not 0

template <class M>
bool has_adjustment(const M& m) {
  return nonzero(m.exposure) || nonzero(m.contrast) || nonzero(m.highlights) || nonzero(m.shadows) ||
         nonzero(m.whites) || nonzero(m.blacks) || nonzero(m.temperature) || nonzero(m.tint) || nonzero(m.saturation);
}

template <class M>
AdjustmentBlock block_of(const M& m) {
  return {m.contrast, m.highlights, m.shadows, m.whites, m.blacks, m.temperature, m.tint, m.saturation};
}

// An adjustment set with everything that does not depend on the pixel worked out once.
struct Prepared {
  ChannelGains gn;
  float hq, sq, wq, kq;  // highlights / 400, shadows / 400, whites / 1250, blacks / 1250
  float k, s;            // contrast / 200 + 1, saturation / 100 + 1
};
Prepared prepare(const ChannelGains& gn, const AdjustmentBlock& bl) {
  return {gn,
          bl.highlights / 400.0f,
          bl.shadows / 400.0f,
          bl.whites / 1250.0f,
          bl.blacks / 1250.0f,
          bl.contrast / 200.0f + 1.0f,
          bl.saturation / 100.0f + 1.0f};
}

inline Rgb adjust(Rgb in, const Prepared& p) {
  const float r1 = in.r * p.gn.r, g1 = in.g * p.gn.g, b1 = in.b * p.gn.b;
  const float y = luminance(r1, g1, b1);
  const float hw = smooth(clampf(2.0f * y - 1.0f, 0.0f, 1.0f));
  const float sw = 1.0f - smooth(clampf(2.0f * y, 0.0f, 1.0f));
  const float ww = smooth(clampf(4.0f * y - 3.0f, 0.0f, 1.0f));
  const float kw = 1.0f - smooth(clampf(4.0f * y, 0.0f, 1.0f));
  float d = hw * p.hq + sw * p.sq;
  d = d + kw * p.kq;
  d = d + ww * p.wq;
  const float r2 = (r1 + d - 0.18f) * p.k + 0.18f;
  const float g2 = (g1 + d - 0.18f) * p.k + 0.18f;
  const float b2 = (b1 + d - 0.18f) * p.k + 0.18f;
  const float y2 = luminance(r2, g2, b2);
  return {clampf((r2 - y2) * p.s + y2, 0.0f, 4.0f), clampf((g2 - y2) * p.s + y2, 0.0f, 4.0f),
          clampf((b2 - y2) * p.s + y2, 0.0f, 4.0f)};
}

inline Rgb blend(Rgb cur, Rgb m, float w) {
  return {cur.r * (1.0f - w) + m.r * w, cur.g * (1.0f - w) + m.g * w, cur.b * (1.0f - w) + m.b * w};
}

// ---------------------------------------------------------------- sRGB tables

struct DecodeTable {
  float v[256];
  DecodeTable() {
    for (int i = 0; i < 256; ++i) {
      const float t = float(i) / 255.0f;
      v[i] = t <= 0.04045f ? t / 12.92f : std::pow((t + 0.055f) / 1.055f, 2.4f);
    }
  }
};
const DecodeTable& decode_table() {
  static const DecodeTable t;
  return t;
}

// The encode formula itself.
std::uint8_t encode_formula(float x) {
  const float v = clampf(x, 0.0f, 1.0f);
  const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return to_byte(e * 255.0f);
}

// The formula is monotone in its input, so the byte is the number of levels whose first input lies
// at or below the value: 256 thresholds found once, a bucket table for the start, a step or two up.
struct EncodeTable {
  // Buckets by the input's bit pattern: 2^15 neighbouring floats each, narrow enough everywhere in
  // 0..1 that no bucket holds more than one level's first input, so one comparison finishes
  // (checked when the table is made; a step loop otherwise).
  static constexpr int kShift = 15;
  static constexpr int kBuckets = (0x3f800000 >> kShift) + 1;
  float first[257];              // first[b]: the smallest input in 0..1 that encodes to b or more
  std::uint8_t start[kBuckets];  // the byte of each bucket's lowest input
  EncodeTable() {
    first[0] = 0.0f;
    for (int b = 1; b <= 255; ++b) {
      std::uint32_t lo = 0, hi = 0x3f800000u;  // bit patterns of 0.0 and 1.0, ordered like the values
      if (encode_formula(1.0f) < b) {
        first[b] = 2.0f;
        continue;
      }
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        float f;
        std::memcpy(&f, &mid, 4);
        if (encode_formula(f) >= b)
          hi = mid;
        else
          lo = mid + 1;
      }
      std::memcpy(&first[b], &lo, 4);
    }
    first[256] = std::numeric_limits<float>::infinity();
    for (int k = 0; k < kBuckets; ++k) {
      const std::uint32_t bits = std::uint32_t(k) << kShift;
      float f;
      std::memcpy(&f, &bits, 4);
      start[k] = encode_formula(f);
    }
    // Checked, not assumed: a bucket ends below the next one's start, so its bytes run from its own
    // start to at most the next bucket's.
    for (int k = 0; k + 1 < kBuckets; ++k) one_step = one_step && start[k + 1] - start[k] <= 1;
  }
  bool one_step = true;  // no bucket holds two levels' first inputs
  std::uint8_t encode(float x) const {
    const float v = clampf(x, 0.0f, 1.0f);
    if (!(v == v)) return encode_formula(x);
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    int b = start[bits >> kShift];
    if (one_step) return std::uint8_t(b + (v >= first[b + 1] ? 1 : 0));
    while (v >= first[b + 1]) ++b;
    return std::uint8_t(b);
  }
};
const EncodeTable& encode_table() {
  static const EncodeTable t;
  return t;
}

// ---------------------------------------------------------------- colour mixer

constexpr float kBandReach = 5.0f / 36.0f;
const float kBandCentre[8] = {0.0f,        1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f,
                              1.0f / 2.0f, 2.0f / 3.0f,  7.0f / 9.0f, 8.0f / 9.0f};

struct Mixer {
  float hue[8], sat[8], lum[8];  // each band's values / 100
};

// ---------------------------------------------------------------- blocks of pixels
//
// The pass runs on runs of up to kLanes pixels of one row held as three planes of floats, one loop
// per stage, so that the vectoriser takes every stage but the table look-ups and the hypotenuse of
// the radial masks. Each lane computes the same expressions in the same order as the per-pixel
// formulas (a branch becomes a choice between values computed on every lane), so the bytes are
// those of the plain loop.

constexpr std::uint32_t kLanes = 64;

struct Planes {
  alignas(64) float r[kLanes];
  alignas(64) float g[kLanes];
  alignas(64) float b[kLanes];
};

// Everything the pass reads that does not depend on the pixel.
struct PassContext {
  const DecodeTable* dec = nullptr;
  const EncodeTable* enc = nullptr;
  Prepared global{};
  float curve[5] = {}, slope[4] = {};
  bool mixer_on = false;
  Mixer mx{};
  const std::vector<PreparedMask>* masks = nullptr;
  const std::vector<Prepared>* mask_sets = nullptr;
  const std::vector<float>* us = nullptr;
  const std::vector<std::uint8_t>* cover = nullptr;
  Prepared brush{};
  std::uint32_t width = 0, height = 0;
};

[[gnu::always_inline]] inline void adjust_planes(Planes& p, const Prepared& q, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const Rgb o = adjust({p.r[i], p.g[i], p.b[i]}, q);
    p.r[i] = o.r;
    p.g[i] = o.g;
    p.b[i] = o.b;
  }
}

// Current × (1 − w) + adjusted × w where the weight is above 0; the pixel as it was elsewhere.
[[gnu::always_inline]] inline void blend_planes(Planes& p, const Prepared& q, const float* wt, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const Rgb c{p.r[i], p.g[i], p.b[i]};
    const Rgb m = adjust(c, q);
    const Rgb o = blend(c, m, wt[i]);
    const bool on = wt[i] > 0.0f;
    p.r[i] = on ? o.r : c.r;
    p.g[i] = on ? o.g : c.g;
    p.b[i] = on ? o.b : c.b;
  }
}

// Eight lanes as one value (GCC's vector extension): the stages whose choices the vectoriser does
// not take by itself are written on these. Every operation is the lane-wise IEEE one.
typedef float V8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V8 splat(float v) { return V8{} + v; }
[[gnu::always_inline]] inline V8 load8(const float* p) {
  V8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store8(float* p, V8 v) { std::memcpy(p, &v, sizeof v); }
// clampf, std::max, std::min and std::fabs lane by lane, with the same choices.
[[gnu::always_inline]] inline V8 clamp8(V8 v, float a, float b) {
  const V8 hi = v > b ? splat(b) : v;
  return v < a ? splat(a) : hi;
}
[[gnu::always_inline]] inline V8 max8(V8 a, V8 b) { return a < b ? b : a; }
[[gnu::always_inline]] inline V8 min8(V8 a, V8 b) { return b < a ? b : a; }
[[gnu::always_inline]] inline V8 abs8(V8 v) { return (V8)((I8)v & 0x7fffffff); }
// Toward zero, exact for values below 2^31 in size (every value it is given here).
[[gnu::always_inline]] inline V8 trunc8(V8 v) { return __builtin_convertvector(__builtin_convertvector(v, I8), V8); }

struct Curve {
  float p0, p1, p2, p3, s0, s1, s2, s3;  // the segments' starts and slopes
};

[[gnu::always_inline]] inline V8 curve8(V8 v, const Curve& c) {
  const V8 x = clamp8(v, 0.0f, 1.0f) * 4.0f;
  I8 i = __builtin_convertvector(x, I8);
  i = 3 < i ? I8{} + 3 : i;
  V8 s = splat(c.s0), p = splat(c.p0);
  s = i >= 1 ? splat(c.s1) : s;
  p = i >= 1 ? splat(c.p1) : p;
  s = i >= 2 ? splat(c.s2) : s;
  p = i >= 2 ? splat(c.p2) : p;
  s = i >= 3 ? splat(c.s3) : s;
  p = i >= 3 ? splat(c.p3) : p;
  return (x - __builtin_convertvector(i, V8)) * s + p;
}

// The colour mixer on eight lanes, without branches. The remainders are exact: a hue quotient lies
// within ±1 (|g − b| ≤ delta), so its remainder by 6 is itself; x − trunc(x) is x's remainder by 1;
// and the remainder of H' in 0..6 by 2 is H' − 2 × trunc(H' / 2), every step exact.
[[gnu::always_inline]] inline void mix8(V8& r, V8& g, V8& b, const Mixer& mx) {
  const V8 vmax = max8(r, max8(g, b));
  const V8 vmin = min8(r, min8(g, b));
  const V8 delta = vmax - vmin;
  const I8 lit = vmax > 0.000001f;
  const V8 sat_q = delta / (lit ? vmax : splat(1.0f));
  const V8 sat = lit ? sat_q : splat(0.0f);
  const I8 keep = sat <= 0.0001f;
  const I8 flat = delta <= 0.000001f;
  const V8 dd = flat ? splat(1.0f) : delta;
  const V8 hr0 = (g - b) / dd;
  const V8 hr = hr0 < 0.0f ? hr0 + 6.0f : hr0;
  const V8 hg = (b - r) / dd + 2.0f;
  const V8 hb = (r - g) / dd + 4.0f;
  V8 hs = hb;
  hs = vmax == g ? hg : hs;
  hs = vmax == r ? hr : hs;
  hs = flat ? splat(0.0f) : hs;
  const V8 h = hs / 6.0f;
  V8 wsum = splat(0.0f), sh = splat(0.0f), ss = splat(0.0f), sl = splat(0.0f);
  for (int i = 0; i < 8; ++i) {
    V8 d = abs8(h - kBandCentre[i]);
    d = min8(d, 1.0f - d);
    const V8 w = max8(1.0f - d / kBandReach, splat(0.0f));
    wsum += w;
    sh += w * mx.hue[i];
    ss += w * mx.sat[i];
    sl += w * mx.lum[i];
  }
  const V8 wn = max8(wsum, splat(1.0f));
  const V8 turned = h + sh / wn * (1.0f / 18.0f);
  const V8 h1 = turned - trunc8(turned);
  const V8 h2 = h1 < 0.0f ? h1 + 1.0f : h1;
  const V8 H2 = h2 * 6.0f;
  const V8 sat2 = clamp8(sat * (1.0f + ss / wn), 0.0f, 1.0f);
  const V8 v2 = clamp8(vmax * (1.0f + sl / wn), 0.0f, 1.0f);
  const V8 cc = sat2 * v2;
  const V8 rem = H2 - 2.0f * trunc8(H2 * 0.5f);
  const V8 x = cc * (1.0f - abs8(rem - 1.0f));
  const V8 m = v2 - cc;
  const I8 sector = __builtin_convertvector(clamp8(H2, 0.0f, 255.0f), I8);
  // Sector 0: (C, X, 0); 1: (X, C, 0); 2: (0, C, X); 3: (0, X, C); 4: (X, 0, C); higher: (C, 0, X).
  const I8 s0 = sector == 0, s1 = sector == 1, s2 = sector == 2, s3 = sector == 3, s4 = sector == 4;
  const I8 s5 = sector >= 5;
  const V8 zero = splat(0.0f);
  V8 orr = zero, og = zero, ob = zero;
  orr = (s0 | s5) ? cc : orr;
  orr = (s1 | s4) ? x : orr;
  og = (s0 | s3) ? x : og;
  og = (s1 | s2) ? cc : og;
  ob = (s2 | s5) ? x : ob;
  ob = (s3 | s4) ? cc : ob;
  r = keep ? r : orr + m;
  g = keep ? g : og + m;
  b = keep ? b : ob + m;
}

// clang checks the vector arguments of the inlined helpers against each clone's target before it
// inlines them, and refuses the AVX2 clone: its build (the fuzz targets) has the baseline alone.
#if defined(__clang__)
#define TONE_RENDER_CLONES
#else
#define TONE_RENDER_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

// Rows y0..y1 of the picture through the chain (the detail filter apart).
TONE_RENDER_CLONES void render_rows(const PassContext& c, image::RgbaImage& picture, std::uint32_t y0,
                                    std::uint32_t y1) {
  Planes p{};
  alignas(64) float wt[kLanes];
  const Curve curve{c.curve[0], c.curve[1], c.curve[2], c.curve[3], c.slope[0], c.slope[1], c.slope[2], c.slope[3]};
  const Mixer mx = c.mx;
  const std::uint32_t w = c.width;
  for (std::uint32_t y = y0; y < y1; ++y) {
    const float v = (float(y) + 0.5f) / float(c.height);
    const std::uint8_t* cov = c.cover->empty() ? nullptr : c.cover->data() + std::size_t(y) * w;
    for (std::uint32_t x0 = 0; x0 < w; x0 += kLanes) {
      const std::uint32_t n = std::min(kLanes, w - x0);
      std::uint8_t* px = picture.row(y) + std::size_t(x0) * 4;
      for (std::size_t i = 0; i < n; ++i) {
        p.r[i] = c.dec->v[px[i * 4]];
        p.g[i] = c.dec->v[px[i * 4 + 1]];
        p.b[i] = c.dec->v[px[i * 4 + 2]];
      }
      adjust_planes(p, c.global, n);
      // Whole groups of eight: the lanes past n hold earlier values and are never stored.
      for (std::uint32_t i = 0; i < n; i += 8) {
        V8 r = curve8(load8(p.r + i), curve), g = curve8(load8(p.g + i), curve), b = curve8(load8(p.b + i), curve);
        if (c.mixer_on) mix8(r, g, b, mx);
        store8(p.r + i, r);
        store8(p.g + i, g);
        store8(p.b + i, b);
      }
      for (std::size_t k = 0; k < c.masks->size(); ++k) {
        const PreparedMask& m = (*c.masks)[k];
        const float* us = c.us->data() + x0;
        if (m.kind == MaskKind::Radial) {
          // The hypotenuse as the C library's float hypot computes it: the sum of the squares in
          // double precision (both products exact), its square root, rounded to float once.
          const float dv = v - m.y, f = std::max(m.feather, 0.0001f);
          for (std::uint32_t i = 0; i < n; ++i) {
            const float du = us[i] - m.x;
            const float d = float(std::sqrt(double(du) * double(du) + double(dv) * double(dv)));
            const float t = (d / m.size - (1.0f - f)) / f;
            const float rw = 1.0f - smooth(clampf(t, 0.0f, 1.0f));
            wt[i] = m.invert ? 1.0f - rw : rw;
          }
        } else {
          const float dv = v - m.y, f = std::max(m.feather, 0.0001f);
          for (std::uint32_t i = 0; i < n; ++i) {
            const float du = us[i] - m.x;
            const float pr = du * m.cos_angle + dv * m.sin_angle;
            const float t = (f * 0.5f + pr / m.size) / f;
            const float lw = smooth(clampf(t, 0.0f, 1.0f));
            wt[i] = m.invert ? 1.0f - lw : lw;
          }
        }
        // A block the mask does not reach costs no adjustment.
        bool any = false;
        for (std::uint32_t i = 0; i < n; ++i) any = any || wt[i] > 0.0f;
        if (any) blend_planes(p, (*c.mask_sets)[k], wt, n);
      }
      if (cov) {
        bool any = false;
        for (std::uint32_t i = 0; i < n; ++i) {
          wt[i] = float(cov[x0 + i]) / 255.0f;
          any = any || cov[x0 + i] != 0;
        }
        if (any) blend_planes(p, c.brush, wt, n);
      }
      for (std::size_t i = 0; i < n; ++i) {
        px[i * 4] = c.enc->encode(p.r[i]);
        px[i * 4 + 1] = c.enc->encode(p.g[i]);
        px[i * 4 + 2] = c.enc->encode(p.b[i]);
      }
    }
  }
}

// ---------------------------------------------------------------- threads

template <class F>
void for_rows(std::uint32_t height, unsigned threads, F&& body) {
  const unsigned n = std::max(1u, std::min<unsigned>(threads, std::max<std::uint32_t>(height / 16, 1)));
  if (n <= 1) {
    body(0u, height);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(n - 1);
  const std::uint32_t step = (height + n - 1) / n;
  for (unsigned t = 1; t < n; ++t) {
    const std::uint32_t a = std::min(height, t * step), b = std::min(height, (t + 1) * step);
    if (a < b) pool.emplace_back([&body, a, b] { body(a, b); });
  }
  body(0u, std::min(height, step));
  for (auto& th : pool) th.join();
}

// ---------------------------------------------------------------- brush

struct BrushPoint {
  std::int64_t cx, cy;
};

// Lower envelope of the parabolas (c - a)² + o over one row: min over the row's points of the squared
// pixel distance, which decides the coverage since the level falls with the distance.
struct Envelope {
  std::vector<std::int64_t> a, o;  // the row's parabolas by ascending a (one per a: the lowest)
  std::vector<int> v;              // indices of the envelope's parabolas
  static bool later(std::int64_t a1, std::int64_t o1, std::int64_t a2, std::int64_t o2, std::int64_t a3,
                    std::int64_t o3) {
    // intersection(2,3) <= intersection(1,2): parabola 2 is never lowest
    const __int128 n12 = __int128(o2 + a2 * a2) - (o1 + a1 * a1), d12 = 2 * __int128(a2 - a1);
    const __int128 n23 = __int128(o3 + a3 * a3) - (o2 + a2 * a2), d23 = 2 * __int128(a3 - a2);
    return n23 * d12 <= n12 * d23;
  }
  void build() {
    v.clear();
    for (int q = 0; q < int(a.size()); ++q) {
      while (v.size() >= 2) {
        const int p1 = v[v.size() - 2], p2 = v.back();
        if (later(a[p1], o[p1], a[p2], o[p2], a[q], o[q]))
          v.pop_back();
        else
          break;
      }
      v.push_back(q);
    }
  }
};

}  // namespace

ChannelGains channel_gains(float exposure, float temperature, float tint) {
  const float t = temperature / 100.0f, n = tint / 100.0f;
  const float g = std::pow(2.0f, exposure);
  return {((0.18f * t + 1.0f) + 0.08f * n) * g, (n * -0.13f + 1.0f) * g, (0.08f * n + (1.0f - 0.18f * t)) * g};
}

Rgb apply_tone_adjustments(Rgb in, const ChannelGains& gains, const AdjustmentBlock& block) {
  return adjust(in, prepare(gains, block));
}

std::vector<PreparedMask> prepare_masks(const std::vector<ExposureMask>& linear_masks,
                                        const std::vector<ExposureMask>& radial_masks) {
  std::vector<PreparedMask> out;
  auto take = [&](const ExposureMask& m, MaskKind kind) {
    if (!m.enabled || !has_adjustment(m)) return;
    PreparedMask p;
    p.x = m.x;
    p.y = m.y;
    p.size = m.size;
    p.angle = m.angle;
    p.feather = m.feather;
    p.exposure = m.exposure;
    p.contrast = m.contrast;
    p.highlights = m.highlights;
    p.shadows = m.shadows;
    p.whites = m.whites;
    p.blacks = m.blacks;
    p.temperature = m.temperature;
    p.tint = m.tint;
    p.saturation = m.saturation;
    p.enabled = m.enabled;
    p.invert = m.invert;
    p.kind = kind;
    const float rad = m.angle * 0.017453292f;
    p.sin_angle = std::sin(rad);
    p.cos_angle = std::cos(rad);
    p.gains = channel_gains(m.exposure, m.temperature, m.tint);
    p.block = block_of(m);
    out.push_back(p);
  };
  for (const auto& m : linear_masks) take(m, MaskKind::Linear);
  for (const auto& m : radial_masks) take(m, MaskKind::Radial);
  return out;
}

float mask_weight(const PreparedMask& m, float u, float v) {
  const float du = u - m.x, dv = v - m.y;
  const float f = std::max(m.feather, 0.0001f);
  float w;
  if (m.kind == MaskKind::Radial) {
    const float t = (std::hypot(du, dv) / m.size - (1.0f - f)) / f;
    w = 1.0f - smooth(clampf(t, 0.0f, 1.0f));
  } else {
    const float p = du * m.cos_angle + dv * m.sin_angle;
    const float t = (f * 0.5f + p / m.size) / f;
    w = smooth(clampf(t, 0.0f, 1.0f));
  }
  return m.invert ? 1.0f - w : w;
}

std::array<float, 8> band_weights(float h) {
  std::array<float, 8> w{};
  for (int i = 0; i < 8; ++i) {
    float d = std::fabs(h - kBandCentre[i]);
    d = std::min(d, 1.0f - d);
    w[i] = std::max(1.0f - d / kBandReach, 0.0f);
  }
  return w;
}

std::uint8_t encode_srgb(float linear) { return encode_table().encode(linear); }

std::vector<std::uint8_t> brush_coverage(const BrushMask& brush, std::uint32_t width, std::uint32_t height,
                                         unsigned threads) {
  if (width == 0 || height == 0 || brush.points.empty() || !has_adjustment(brush)) return {};
  // A radius beyond the image's shorter side is outside every range the editor offers; it paints
  // nothing rather than asking for a distance table the size of the radius squared.
  if (!(brush.radius <= 1.0f)) return {};
  const float big_r = std::max(float(std::min(width, height)) * brush.radius, 1.0f);
  if (!std::isfinite(big_r)) return {};
  const std::int64_t reach = std::int64_t(std::ceil(big_r));
  // Coordinates far outside the picture touch nothing; keeping them near it keeps the sums small.
  auto place = [&](float f, std::uint32_t extent) -> std::int64_t {
    const float c = std::round(f * float(extent - 1));
    const float lo = -float(reach) - 1.0f, hi = float(extent) + float(reach) + 1.0f;
    return std::int64_t(clampf(c, lo, hi));
  };
  std::vector<BrushPoint> pts;
  pts.reserve(brush.points.size());
  for (const auto& [x, y] : brush.points) {
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    pts.push_back({place(x, width), place(y, height)});
  }
  std::sort(pts.begin(), pts.end(), [](const BrushPoint& p, const BrushPoint& q) { return p.cx < q.cx; });

  // Level by squared distance, for every distance a point's square can reach within the radius.
  const std::int64_t r2max = reach * reach;
  std::vector<std::uint8_t> level(std::size_t(r2max) + 1, 0);
  for (std::int64_t dy = 0; dy <= reach; ++dy)
    for (std::int64_t dx = 0; dx * dx + dy * dy <= r2max; ++dx) {
      const float a = clampf(1.0f - std::hypot(float(dx), float(dy)) / big_r, 0.0f, 1.0f);
      const float l = clampf(smooth(a) * 255.0f, 0.0f, 255.0f);
      level[std::size_t(dx * dx + dy * dy)] = std::uint8_t(l);
    }

  std::vector<std::uint8_t> map(std::size_t(width) * height, 0);
  for_rows(height, threads, [&](std::uint32_t row0, std::uint32_t row1) {
    Envelope env;
    for (std::uint32_t row = row0; row < row1; ++row) {
      env.a.clear();
      env.o.clear();
      for (const auto& p : pts) {
        const std::int64_t dy = std::int64_t(row) - p.cy;
        if (dy > reach || dy < -reach) continue;
        const std::int64_t o = dy * dy;
        if (!env.a.empty() && env.a.back() == p.cx) {
          env.o.back() = std::min(env.o.back(), o);
        } else {
          env.a.push_back(p.cx);
          env.o.push_back(o);
        }
      }
      if (env.a.empty()) continue;
      env.build();
      std::uint8_t* out = map.data() + std::size_t(row) * width;
      std::size_t k = 0;
      const std::size_t n = env.v.size();
      for (std::int64_t c = 0; c < std::int64_t(width); ++c) {
        auto f = [&](std::size_t i) {
          const std::int64_t dx = c - env.a[std::size_t(env.v[i])];
          return dx * dx + env.o[std::size_t(env.v[i])];
        };
        std::int64_t d2 = f(k);
        while (k + 1 < n) {
          const std::int64_t next = f(k + 1);
          if (next > d2) break;
          d2 = next;
          ++k;
        }
        out[c] = d2 <= r2max ? level[std::size_t(d2)] : 0;
      }
    }
  });
  return map;
}

image::RgbaImage render_tone_recipe(const ToneRecipe& recipe, image::RgbaImage picture, const RenderOptions& options) {
  if (recipe == ToneRecipe{}) return picture;
  const std::uint32_t w = picture.width, h = picture.height;
  if (w == 0 || h == 0 || picture.pixels.size() < std::size_t(w) * h * 4) return picture;

  const float curve[5] = {0.0f, float(recipe.tone_curve[0]) / 100.0f, float(recipe.tone_curve[1]) / 100.0f,
                          float(recipe.tone_curve[2]) / 100.0f, 1.0f};
  bool mixer_on = false;
  Mixer mx{};
  for (int i = 0; i < 8; ++i) {
    const auto& band = recipe.color_mixer[std::size_t(i)];
    mx.hue[i] = float(band[0]) / 100.0f;
    mx.sat[i] = float(band[1]) / 100.0f;
    mx.lum[i] = float(band[2]) / 100.0f;
    mixer_on = mixer_on || band[0] != 0 || band[1] != 0 || band[2] != 0;
  }
  const DecodeTable& dec = decode_table();
  const EncodeTable& enc = encode_table();
  const Prepared global = prepare(channel_gains(recipe.exposure, recipe.temperature, recipe.tint), block_of(recipe));
  const std::vector<PreparedMask> masks = prepare_masks(recipe.linear_masks, recipe.radial_masks);
  std::vector<Prepared> mask_sets;
  mask_sets.reserve(masks.size());
  for (const auto& m : masks) mask_sets.push_back(prepare(m.gains, m.block));
  const unsigned threads = std::max(1u, options.threads);
  const std::vector<std::uint8_t> cover = brush_coverage(recipe.brush, w, h, threads);
  const Prepared brush = prepare(channel_gains(recipe.brush.exposure, recipe.brush.temperature, recipe.brush.tint),
                                 block_of(recipe.brush));
  std::vector<float> us;
  if (!masks.empty()) {
    us.resize(w);
    for (std::uint32_t x = 0; x < w; ++x) us[x] = (float(x) + 0.5f) / float(w);
  }

  PassContext ctx;
  ctx.dec = &dec;
  ctx.enc = &enc;
  ctx.global = global;
  std::copy(curve, curve + 5, ctx.curve);
  for (int i = 0; i < 4; ++i) ctx.slope[i] = curve[i + 1] - curve[i];
  ctx.mixer_on = mixer_on;
  ctx.mx = mx;
  ctx.masks = &masks;
  ctx.mask_sets = &mask_sets;
  ctx.us = &us;
  ctx.cover = &cover;
  ctx.brush = brush;
  ctx.width = w;
  ctx.height = h;
  for_rows(h, threads, [&](std::uint32_t y0, std::uint32_t y1) { render_rows(ctx, picture, y0, y1); });

  if (recipe.sharpening != 0 || recipe.noise_reduction != 0) {
    const std::vector<std::uint8_t> src(picture.pixels.begin(), picture.pixels.begin() + std::ptrdiff_t(w) * h * 4);
    const float amount = float(recipe.sharpening) / 100.0f;
    const float smoothing = std::min(float(recipe.noise_reduction) / 150.0f, 0.5f);
    for_rows(h, threads, [&](std::uint32_t y0, std::uint32_t y1) {
      for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint32_t ya = y == 0 ? 0 : y - 1, yb = std::min(y + 1, h - 1);
        std::uint8_t* out = picture.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::uint32_t xa = x == 0 ? 0 : x - 1, xb = std::min(x + 1, w - 1);
          const float count = float((yb - ya + 1) * (xb - xa + 1));
          int sum[3] = {0, 0, 0};
          for (std::uint32_t yy = ya; yy <= yb; ++yy) {
            const std::uint8_t* s = src.data() + (std::size_t(yy) * w + xa) * 4;
            for (std::uint32_t xx = xa; xx <= xb; ++xx, s += 4) {
              sum[0] += s[0];
              sum[1] += s[1];
              sum[2] += s[2];
            }
          }
          const std::uint8_t* self = src.data() + (std::size_t(y) * w + x) * 4;
          for (int ch = 0; ch < 3; ++ch) {
            const float mean = std::round(float(sum[ch]) / count);
            const float c = float(self[ch]);
            const float t = (mean - c) * smoothing + c;
            const float o = (c - mean) * amount + t;
            out[x * 4 + std::uint32_t(ch)] = to_byte(o);
          }
        }
      }
    });
  }
  return picture;
}

}  // namespace studio_store
