#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace image {
namespace {

typedef float v4f __attribute__((vector_size(16)));
typedef float v8f __attribute__((vector_size(32)));  // two pixels: of two rows, or side by side

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= kPi;
  return std::sin(x) / x;
}

double lanczos3(double x) {
  if (x <= -3.0 || x >= 3.0) return 0.0;
  return sinc(x) * sinc(x / 3.0);
}

// Taps of every output coordinate in [first, first + count) of a src → dst mapping.
struct Taps {
  std::vector<uint32_t> start;  // first source index per output
  std::vector<uint32_t> count;  // number of taps per output
  std::vector<float> weights;   // stride `max_taps` per output
  uint32_t max_taps = 0;
};

// Area averaging (src > dst): each output the mean of the source span it covers, the pixels cut
// by its ends weighed by the part inside.
Taps make_area_taps(uint32_t src, uint32_t dst, uint32_t first, uint32_t count) {
  Taps t;
  t.start.resize(count);
  t.count.resize(count);
  const double ratio = double(src) / double(dst);
  t.max_taps = uint32_t(std::ceil(ratio)) + 1;
  t.weights.assign(size_t(count) * t.max_taps, 0.0f);
  std::vector<double> kept(t.max_taps);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t i = first + j;
    const double a = i * ratio, b = std::min(double(src), (i + 1) * ratio);
    const auto lo = uint32_t(a);
    auto hi = std::min<uint32_t>(src, uint32_t(std::ceil(b)));
    if (hi <= lo) hi = lo + 1;
    float* w = &t.weights[size_t(j) * t.max_taps];
    uint32_t n = 0;
    double sum = 0;
    for (uint32_t k = lo; k < hi && n < t.max_taps; ++k) {
      const double part = std::min(b, double(k + 1)) - std::max(a, double(k));
      if (part <= 1e-9 && n == 0) continue;  // a span that starts on a pixel's far edge
      if (part <= 1e-9) break;
      if (n == 0) t.start[j] = k;
      kept[n++] = part;
      sum += part;
    }
    if (n == 0) {
      t.start[j] = std::min(lo, src - 1);
      kept[n++] = sum = 1.0;
    }
    t.count[j] = n;
    for (uint32_t k = 0; k < n; ++k) w[k] = float(kept[k] / sum);
  }
  return t;
}

Taps make_taps(uint32_t src, uint32_t dst, uint32_t first, uint32_t count) {
  Taps t;
  t.start.resize(count);
  t.count.resize(count);
  if (src == dst) {
    t.max_taps = 1;
    t.weights.assign(count, 1.0f);
    for (uint32_t i = 0; i < count; ++i) {
      t.start[i] = first + i;
      t.count[i] = 1;
    }
    return t;
  }
  const double ratio = double(src) / double(dst);
  const double fs = std::max(ratio, 1.0);
  const double support = 3.0 * fs;
  t.max_taps = uint32_t(std::ceil(support) * 2 + 1);
  t.weights.assign(size_t(count) * t.max_taps, 0.0f);
  std::vector<double> w(t.max_taps);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t i = first + j;
    const double center = (i + 0.5) * ratio;
    int64_t lo = int64_t(std::floor(center - support + 0.5));
    int64_t hi = int64_t(std::floor(center + support + 0.5));
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, src);
    if (hi <= lo) {  // cannot happen for valid sizes; keep one tap
      lo = std::min<int64_t>(int64_t(center), src - 1);
      hi = lo + 1;
    }
    uint32_t n = uint32_t(std::min<int64_t>(hi - lo, t.max_taps));
    double sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
      w[k] = lanczos3((double(lo + k) - center + 0.5) / fs);
      sum += w[k];
    }
    // Trim zero weights at both ends so the loops touch fewer pixels.
    uint32_t a = 0;
    while (a + 1 < n && w[a] == 0.0) ++a;
    while (n > a + 1 && w[n - 1] == 0.0) --n;
    t.start[j] = uint32_t(lo + a);
    t.count[j] = n - a;
    float* dstw = &t.weights[size_t(j) * t.max_taps];
    const double inv = sum != 0.0 ? 1.0 / sum : 1.0;
    for (uint32_t k = a; k < n; ++k) dstw[k - a] = float(w[k] * inv);
  }
  return t;
}

struct Job {
  RgbaView src;  // its stride in bytes; `channels` bytes a pixel
  unsigned channels = 4;
  const Taps* hx;  // over region columns
  const Taps* vy;  // over region rows
  uint32_t rw = 0;
  bool premultiply = false;
  RgbaImage* out = nullptr;
};

struct Lut {
  float v[256];
  Lut() {
    for (int i = 0; i < 256; ++i) v[i] = float(i);
  }
};
const Lut kLut;

inline uint8_t to_u8(float f) {
  if (!(f > 0.0f)) return 0;  // NaN too
  if (f >= 255.0f) return 255;
  return uint8_t(f + 0.5f);  // NOLINT(bugprone-incorrect-roundings): f is in (0, 255) here, so this rounds half up
}

// Output rows [y0, y1) of the region. Built twice by GCC: for x86-64-v3 (AVX2, FMA) and the
// baseline, chosen at run time. Clang (the fuzz build) builds the baseline only: its clones call
// the library's templates without emitting them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BAND_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define BAND_CLONES
#endif
BAND_CLONES void run_band(const Job& job, uint32_t y0, uint32_t y1) {
  const Taps& vy = *job.vy;
  const Taps& hx = *job.hx;
  const uint32_t rw = job.rw;
  // Source columns the region needs.
  uint32_t c0 = hx.start[0], c1 = 0;
  for (uint32_t x = 0; x < rw; ++x) {
    c0 = std::min(c0, hx.start[x]);
    c1 = std::max(c1, hx.start[x] + hx.count[x]);
  }
  // A source row as floats; for two rows filtered at once, the pixels of both interleaved (row r's
  // pixel x, then row r + 1's), so that one eight-lane step filters both rows with the same taps.
  std::vector<v4f> line(size_t(c1 - c0) * 2);
  // Horizontally filtered source rows in a ring just big enough for one output row's taps:
  // each source row is filtered once while the window slides down.
  const uint32_t ring_rows = vy.max_taps + 1;
  std::vector<v4f> ring(size_t(ring_rows) * rw);
  std::vector<int64_t> held(ring_rows, -1);
  const bool pm = job.premultiply;
  // Row r's pixels as floats into every `step`-th element of `to`.
  auto load_row = [&](uint32_t r, v4f * to, size_t step) __attribute__((always_inline)) {
    const unsigned ch = job.channels;
    const uint8_t* s = job.src.row(r) + size_t(c0) * ch;
    const uint32_t n = c1 - c0;
    if (ch == 3) {  // opaque: the alpha every RGBA copy of it would hold
      for (uint32_t x = 0; x < n; ++x, s += 3) to[x * step] = (v4f){kLut.v[s[0]], kLut.v[s[1]], kLut.v[s[2]], 255.0f};
    } else if (ch == 1) {
      for (uint32_t x = 0; x < n; ++x, ++s) to[x * step] = (v4f){kLut.v[s[0]], kLut.v[s[0]], kLut.v[s[0]], 255.0f};
    } else {
      for (uint32_t x = 0; x < n; ++x, s += 4) {
        v4f p = {kLut.v[s[0]], kLut.v[s[1]], kLut.v[s[2]], kLut.v[s[3]]};
        if (pm) {
          const float a = p[3] * (1.0f / 255.0f);
          p *= (v4f){a, a, a, 1.0f};
        }
        to[x * step] = p;
      }
    }
  };
  auto filter_row = [&](uint32_t r, v4f * m) __attribute__((always_inline)) {
    load_row(r, line.data(), 1);
    if (hx.max_taps == 1) {
      for (uint32_t x = 0; x < rw; ++x) m[x] = line[hx.start[x] - c0];
      return;
    }
    for (uint32_t x = 0; x < rw; ++x) {
      const v4f* p = &line[hx.start[x] - c0];
      const float* w = &hx.weights[size_t(x) * hx.max_taps];
      v4f acc = {0, 0, 0, 0};
      const uint32_t n = hx.count[x];
      for (uint32_t k = 0; k < n; ++k) acc += p[k] * w[k];
      m[x] = acc;
    }
  };
  // Rows r and r + 1 at once, each lane computed as filter_row computes it.
  auto filter_two_rows = [&](uint32_t r, v4f * m, v4f * m2) __attribute__((always_inline)) {
    load_row(r, line.data(), 2);
    load_row(r + 1, line.data() + 1, 2);
    const v8f* two = reinterpret_cast<const v8f*>(line.data());
    for (uint32_t x = 0; x < rw; ++x) {
      const v8f* p = &two[hx.start[x] - c0];
      const float* w = &hx.weights[size_t(x) * hx.max_taps];
      v8f acc = {0, 0, 0, 0, 0, 0, 0, 0};
      const uint32_t n = hx.count[x];
      for (uint32_t k = 0; k < n; ++k) acc += p[k] * w[k];
      m[x] = (v4f){acc[0], acc[1], acc[2], acc[3]};
      m2[x] = (v4f){acc[4], acc[5], acc[6], acc[7]};
    }
  };
  // The rows this band reads end here.
  const uint32_t rows_end = y1 > y0 ? vy.start[y1 - 1] + vy.count[y1 - 1] : 0;
  auto source_row = [&](uint32_t r) __attribute__((always_inline))->const v4f* {
    const uint32_t slot = r % ring_rows;
    v4f* m = &ring[size_t(slot) * rw];
    if (held[slot] != int64_t(r)) {
      // The next row too, when it is read later: its slot holds a row older than the window of the
      // output row being made (the window spans at most ring_rows - 1 rows, r among them).
      const uint32_t slot2 = (r + 1) % ring_rows;
      if (hx.max_taps > 1 && r + 1 < rows_end && held[slot2] != int64_t(r) + 1) {
        filter_two_rows(r, m, &ring[size_t(slot2) * rw]);
        held[slot2] = int64_t(r) + 1;
      } else {
        filter_row(r, m);
      }
      held[slot] = r;
    }
    return m;
  };
  std::vector<v4f> acc(rw);
  for (uint32_t y = y0; y < y1; ++y) {
    const float* w = &vy.weights[size_t(y) * vy.max_taps];
    const uint32_t n = vy.count[y];
    for (uint32_t k = 0; k < n; ++k) source_row(vy.start[y] + k);
    const v4f* first = &ring[size_t(vy.start[y] % ring_rows) * rw];
    const float w0 = w[0];
    for (uint32_t x = 0; x < rw; ++x) acc[x] = first[x] * w0;
    for (uint32_t k = 1; k < n; ++k) {
      const v4f* rowp = &ring[size_t((vy.start[y] + k) % ring_rows) * rw];
      const float wk = w[k];
      for (uint32_t x = 0; x < rw; ++x) acc[x] += rowp[x] * wk;
    }
    uint8_t* o = job.out->row(y);
    for (uint32_t x = 0; x < rw; ++x, o += 4) {
      v4f p = acc[x];
      if (pm) {
        const float a = p[3];
        if (a <= 0.5f) {
          o[0] = o[1] = o[2] = o[3] = 0;
          continue;
        }
        const float k = 255.0f / std::min(a, 255.0f);
        o[0] = to_u8(p[0] * k);
        o[1] = to_u8(p[1] * k);
        o[2] = to_u8(p[2] * k);
        o[3] = to_u8(a);
      } else {
        o[0] = to_u8(p[0]);
        o[1] = to_u8(p[1]);
        o[2] = to_u8(p[2]);
        o[3] = to_u8(p[3]);
      }
    }
  }
}
// Rows [y0, y1) of an opaque picture (`ch` bytes a pixel, packed rows) shrunk on both sides with
// the taps of `hx` and `vy`: each output row is the weighed sum of its source rows first, whole rows
// at once in vector lanes, then that one row is filtered across.
BAND_CLONES void shrink_opaque_rows(const uint8_t* pixels, uint32_t width, unsigned ch, const Taps& hx, const Taps& vy,
                                    uint32_t y0, uint32_t y1, RgbaImage& out) {
  typedef uint8_t v8u8 __attribute__((vector_size(8)));
  typedef int32_t v8i __attribute__((vector_size(32)));
  const size_t n = size_t(width) * ch, whole = n / 8 * 8;
  std::vector<float> sum(n + 1);  // one more: a pixel's three channels are read as four lanes
  // Eight bytes of a row as floats. Widened to 32-bit lanes element by element, which GCC makes one
  // zero-extending move (a conversion of the byte vector itself goes byte by byte).
  auto eight = [](const uint8_t* r, float wk, v8f& to) __attribute__((always_inline)) {
    v8u8 b;
    std::memcpy(&b, r, 8);
    const v8i wide = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
    to += __builtin_convertvector(wide, v8f) * wk;
  };
  for (uint32_t y = y0; y < y1; ++y) {
    const float* w = &vy.weights[size_t(y) * vy.max_taps];
    const uint32_t taps = vy.count[y];
    const uint8_t* first = pixels + size_t(vy.start[y]) * n;
    // All of the output row's source rows in one pass over the row of sums.
    size_t i = 0;
    for (; i < whole; i += 8) {
      v8f s = {0, 0, 0, 0, 0, 0, 0, 0};
      for (uint32_t k = 0; k < taps; ++k) eight(first + k * n + i, w[k], s);
      std::memcpy(&sum[i], &s, sizeof s);
    }
    for (; i < n; ++i) {
      float s = 0;
      for (uint32_t k = 0; k < taps; ++k) s += float(first[k * n + i]) * w[k];
      sum[i] = s;
    }
    uint8_t* o = out.row(y);
    for (uint32_t x = 0; x < out.width; ++x, o += 4) {
      const float* wx = &hx.weights[size_t(x) * hx.max_taps];
      const float* p = &sum[size_t(hx.start[x]) * ch];
      const uint32_t taps = hx.count[x];
      if (ch == 3) {
        v4f acc = {0, 0, 0, 0};
        for (uint32_t k = 0; k < taps; ++k, p += 3) {
          v4f px;
          std::memcpy(&px, p, sizeof px);
          acc += px * wx[k];
        }
        // to_u8 of each lane: clamped to [0, 255], then rounded half up.
        acc = acc > 0.0f ? acc : 0.0f;
        acc = acc < 255.0f ? acc : 255.0f;
        acc += 0.5f;
        o[0] = uint8_t(acc[0]);
        o[1] = uint8_t(acc[1]);
        o[2] = uint8_t(acc[2]);
      } else {
        float v = 0;
        for (uint32_t k = 0; k < taps; ++k) v += p[k] * wx[k];
        o[0] = o[1] = o[2] = to_u8(v);
      }
      o[3] = 255;
    }
  }
}
#undef BAND_CLONES

bool view_has_transparency(RgbaView v) {
  uint8_t acc = 255;
  for (uint32_t y = 0; y < v.height; ++y) {
    const uint8_t* r = v.row(y);
    for (uint32_t x = 0; x < v.width; ++x) acc &= r[x * 4 + 3];
    if (acc != 255) return true;
  }
  return false;
}

// The resampling of `src` (`channels` bytes a pixel) into `out`, already rw × rh; not the same size.
void resample_into(RgbaView src, unsigned channels, uint32_t full_w, uint32_t full_h, uint32_t rx, uint32_t ry,
                   uint32_t rw, uint32_t rh, const ResampleOptions& options, RgbaImage& out, bool area = false) {
  const Taps hx =
      area && src.width > full_w ? make_area_taps(src.width, full_w, rx, rw) : make_taps(src.width, full_w, rx, rw);
  const Taps vy =
      area && src.height > full_h ? make_area_taps(src.height, full_h, ry, rh) : make_taps(src.height, full_h, ry, rh);
  Job job{src, channels, &hx, &vy, rw, channels == 4 && view_has_transparency(src), &out};

  // Work estimate: horizontal taps over the needed source rows plus vertical taps.
  const double work =
      double(vy.start[rh - 1] + vy.count[rh - 1] - vy.start[0]) * rw * hx.max_taps + double(rh) * rw * vy.max_taps;
  unsigned hw = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  unsigned threads = options.threads ? options.threads : hw;
  threads = std::max(1u, std::min<unsigned>(threads, unsigned(std::max(1.0, work / 2.0e6))));
  threads = std::min<unsigned>(threads, std::max(1u, rh / 16));
  if (threads <= 1) {
    run_band(job, 0, rh);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  const uint32_t band = (rh + threads - 1) / threads;
  for (unsigned t = 1; t < threads; ++t) {
    const uint32_t a = t * band, b = std::min(rh, a + band);
    if (a >= b) break;
    try {
      pool.emplace_back([&job, a, b] { run_band(job, a, b); });
    } catch (...) {  // no thread available: do the band here
      run_band(job, a, b);
    }
  }
  run_band(job, 0, std::min(rh, band));
  for (auto& th : pool) th.join();
}

}  // namespace

RgbaImage resize_lanczos3_region(RgbaView src, uint32_t full_w, uint32_t full_h, uint32_t rx, uint32_t ry, uint32_t rw,
                                 uint32_t rh, const ResampleOptions& options) {
  RgbaImage out;
  if (src.width == 0 || src.height == 0 || rw == 0 || rh == 0 || full_w == 0 || full_h == 0) return out;
  out.width = rw;
  out.height = rh;
  out.pixels.resize(out.byte_size());
  if (full_w == src.width && full_h == src.height) {
    for (uint32_t y = 0; y < rh; ++y) std::memcpy(out.row(y), src.row(ry + y) + size_t(rx) * 4, size_t(rw) * 4);
    return out;
  }
  resample_into(src, 4, full_w, full_h, rx, ry, rw, rh, options, out);
  return out;
}

namespace {

RgbaImage resize_opaque(const uint8_t* pixels, uint32_t width, uint32_t height, unsigned channels, uint32_t dst_w,
                        uint32_t dst_h, const ResampleOptions& options, bool area) {
  RgbaImage out;
  if (width == 0 || height == 0 || dst_w == 0 || dst_h == 0 || (channels != 1 && channels != 3)) return out;
  out.width = dst_w;
  out.height = dst_h;
  size_pixels(options.size_pixels, out.pixels, out.byte_size());
  RgbaView src;
  src.data = pixels;
  src.width = width;
  src.height = height;
  src.stride = size_t(width) * channels;
  if (dst_w == width && dst_h == height) {
    const size_t n = size_t(width) * height;
    uint8_t* d = out.pixels.data();
    for (size_t i = 0; i < n; ++i, pixels += channels, d += 4) {
      d[0] = pixels[0];
      d[1] = pixels[channels == 3 ? 1 : 0];
      d[2] = pixels[channels == 3 ? 2 : 0];
      d[3] = 255;
    }
    return out;
  }
  if (area && dst_w < width && dst_h < height) {
    // Both sides shrink: a few taps each way, on one thread (the whole costs a few milliseconds).
    const Taps hx = make_area_taps(width, dst_w, 0, dst_w);
    const Taps vy = make_area_taps(height, dst_h, 0, dst_h);
    shrink_opaque_rows(pixels, width, channels, hx, vy, 0, dst_h, out);
    return out;
  }
  resample_into(src, channels, dst_w, dst_h, 0, 0, dst_w, dst_h, options, out, area);
  return out;
}

}  // namespace

RgbaImage resize_lanczos3_opaque(const uint8_t* pixels, uint32_t width, uint32_t height, unsigned channels,
                                 uint32_t dst_w, uint32_t dst_h, const ResampleOptions& options) {
  return resize_opaque(pixels, width, height, channels, dst_w, dst_h, options, false);
}

RgbaImage reduce_area_opaque(const uint8_t* pixels, uint32_t width, uint32_t height, unsigned channels, uint32_t dst_w,
                             uint32_t dst_h, const ResampleOptions& options) {
  return resize_opaque(pixels, width, height, channels, dst_w, dst_h, options, true);
}

RgbaImage resize_lanczos3(RgbaView src, uint32_t dst_w, uint32_t dst_h, const ResampleOptions& options) {
  return resize_lanczos3_region(src, dst_w, dst_h, 0, 0, dst_w, dst_h, options);
}

}  // namespace image

namespace image {

RgbaImage resize_bilinear(RgbaView src, uint32_t dst_w, uint32_t dst_h) {
  RgbaImage out(dst_w, dst_h);
  if (src.width == 0 || src.height == 0 || dst_w == 0 || dst_h == 0) return out;
  // For each destination column: the two source columns and the weight of the second (fixed point).
  struct Tap {
    uint32_t a, b;
    uint32_t w;  // 0..256
  };
  auto taps = [](uint32_t src_n, uint32_t dst_n) {
    std::vector<Tap> t(dst_n);
    const double scale = double(src_n) / double(dst_n);
    for (uint32_t i = 0; i < dst_n; ++i) {
      double pos = (double(i) + 0.5) * scale - 0.5;
      if (pos < 0) pos = 0;
      const double last = double(src_n - 1);
      if (pos > last) pos = last;
      const auto a = static_cast<uint32_t>(pos);
      const uint32_t b = a + 1 < src_n ? a + 1 : a;
      t[i] = {a, b, static_cast<uint32_t>(std::lround((pos - double(a)) * 256.0))};
    }
    return t;
  };
  const std::vector<Tap> xs = taps(src.width, dst_w), ys = taps(src.height, dst_h);
  for (uint32_t y = 0; y < dst_h; ++y) {
    const uint8_t* r0 = src.row(ys[y].a);
    const uint8_t* r1 = src.row(ys[y].b);
    const uint32_t wy = ys[y].w;
    uint8_t* d = out.row(y);
    for (uint32_t x = 0; x < dst_w; ++x, d += 4) {
      const uint8_t* p00 = r0 + size_t(xs[x].a) * 4;
      const uint8_t* p01 = r0 + size_t(xs[x].b) * 4;
      const uint8_t* p10 = r1 + size_t(xs[x].a) * 4;
      const uint8_t* p11 = r1 + size_t(xs[x].b) * 4;
      const uint32_t wx = xs[x].w;
      for (int c = 0; c < 4; ++c) {
        const uint32_t top = p00[c] * (256 - wx) + p01[c] * wx;
        const uint32_t bottom = p10[c] * (256 - wx) + p11[c] * wx;
        d[c] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
    }
  }
  return out;
}

}  // namespace image
