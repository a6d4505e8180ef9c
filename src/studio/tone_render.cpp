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
  static constexpr int kBuckets = 4096;
  float first[257];                  // first[b]: the smallest input in 0..1 that encodes to b or more
  std::uint8_t start[kBuckets + 1];  // the byte of each bucket's lower end k / 4096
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
    for (int k = 0; k <= kBuckets; ++k) start[k] = encode_formula(float(k) / float(kBuckets));
  }
  std::uint8_t encode(float x) const {
    const float v = clampf(x, 0.0f, 1.0f);
    if (!(v == v)) return encode_formula(x);
    int b = start[int(v * float(kBuckets))];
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

inline Rgb mix(Rgb p, const Mixer& mx) {
  const float vmax = std::max(p.r, std::max(p.g, p.b));
  const float vmin = std::min(p.r, std::min(p.g, p.b));
  const float delta = vmax - vmin;
  const float sat = vmax > 0.000001f ? delta / vmax : 0.0f;
  if (sat <= 0.0001f) return p;
  float hs;
  if (delta <= 0.000001f) {
    hs = 0.0f;
  } else if (vmax == p.r) {
    hs = std::fmod((p.g - p.b) / delta, 6.0f);
    if (hs < 0.0f) hs += 6.0f;
  } else if (vmax == p.g) {
    hs = (p.b - p.r) / delta + 2.0f;
  } else {
    hs = (p.r - p.g) / delta + 4.0f;
  }
  const float h = hs / 6.0f;
  float w[8], wsum = 0.0f;
  for (int i = 0; i < 8; ++i) {
    float d = std::fabs(h - kBandCentre[i]);
    d = std::min(d, 1.0f - d);
    w[i] = std::max(1.0f - d / kBandReach, 0.0f);
    wsum += w[i];
  }
  const float wn = std::max(wsum, 1.0f);
  float sh = 0.0f, ss = 0.0f, sl = 0.0f;
  for (int i = 0; i < 8; ++i) {
    sh += w[i] * mx.hue[i];
    ss += w[i] * mx.sat[i];
    sl += w[i] * mx.lum[i];
  }
  float h2 = std::fmod(h + sh / wn * (1.0f / 18.0f), 1.0f);
  if (h2 < 0.0f) h2 += 1.0f;
  const float H2 = h2 * 6.0f;
  const float sat2 = clampf(sat * (1.0f + ss / wn), 0.0f, 1.0f);
  const float v2 = clampf(vmax * (1.0f + sl / wn), 0.0f, 1.0f);
  const float cc = sat2 * v2;
  const float x = cc * (1.0f - std::fabs(std::fmod(H2, 2.0f) - 1.0f));
  const float m = v2 - cc;
  const int sector = int(clampf(H2, 0.0f, 255.0f));
  Rgb o;
  switch (sector) {
    case 0:
      o = {cc, x, 0};
      break;
    case 1:
      o = {x, cc, 0};
      break;
    case 2:
      o = {0, cc, x};
      break;
    case 3:
      o = {0, x, cc};
      break;
    case 4:
      o = {x, 0, cc};
      break;
    default:
      o = {cc, 0, x};
      break;
  }
  return {o.r + m, o.g + m, o.b + m};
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

  auto curve_of = [&](float v) {
    const float x = clampf(v, 0.0f, 1.0f) * 4.0f;
    const int i = std::min(int(x), 3);
    return (x - float(i)) * (curve[i + 1] - curve[i]) + curve[i];
  };

  for_rows(h, threads, [&](std::uint32_t y0, std::uint32_t y1) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      std::uint8_t* px = picture.row(y);
      const std::uint8_t* cov = cover.empty() ? nullptr : cover.data() + std::size_t(y) * w;
      const float v = (float(y) + 0.5f) / float(h);
      for (std::uint32_t x = 0; x < w; ++x, px += 4) {
        Rgb c{dec.v[px[0]], dec.v[px[1]], dec.v[px[2]]};
        c = adjust(c, global);
        c = {curve_of(c.r), curve_of(c.g), curve_of(c.b)};
        if (mixer_on) c = mix(c, mx);
        for (std::size_t n = 0; n < masks.size(); ++n) {
          const float wt = mask_weight(masks[n], us[x], v);
          if (wt > 0.0f) c = blend(c, adjust(c, mask_sets[n]), wt);
        }
        if (cov && cov[x] != 0) {
          const float cw = float(cov[x]) / 255.0f;
          c = blend(c, adjust(c, brush), cw);
        }
        px[0] = enc.encode(c.r);
        px[1] = enc.encode(c.g);
        px[2] = enc.encode(c.b);
      }
    }
  });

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
