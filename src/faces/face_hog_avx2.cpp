#include "faces/face_hog_avx2.h"

// Every standard header dlib uses comes first, so the library's own inline and template functions
// keep the portable instruction set: the linker may pick this file's copy of any of them for the
// whole program. Only what follows the target switch below (dlib, under a name of its own, so
// no other file shares its functions) uses AVX2 and FMA.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <spanstream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__clang__)
// Clang (the fuzz build) takes no target switch here: the file is then a second portable build, and
// the pyramid is dlib's own.
#define BOOTHDESK_HOG_WIDE 0
#else
#pragma GCC target("avx2,fma")
#define BOOTHDESK_HOG_WIDE 1
// dlib picks its vector code by the compiler's target macros, which the switch above leaves unset:
// without these its eight-float type is two four-float halves. Its four-float code stays as in the
// portable build (no SSE3 or SSE4.1 forms, whose sums add in another order), so every feature and
// filter value is the same as with the halves, to the bit.
#define DLIB_HAVE_AVX
#define DLIB_HAVE_AVX2
#endif
#define dlib boothdesk_dlib_avx2
// dlib's own matrix code in place of BLAS and LAPACK, as in face_hog.cpp.
#include <dlib/test_for_odr_violations.h>  // the last of dlib to read its settings
#undef DLIB_USE_BLAS
#undef DLIB_USE_LAPACK
#include <dlib/image_processing/frontal_face_detector.h>
#undef dlib

namespace face_swap::hog_avx2 {

namespace wide = boothdesk_dlib_avx2;

namespace {

// The caller's grey picture read in place through dlib's generic image interface (no copy of it).
struct GreyView {
  const unsigned char* data = nullptr;
  long nr = 0, nc = 0;
  std::size_t stride = 0;
};
long num_rows(const GreyView& v) { return v.nr; }
long num_columns(const GreyView& v) { return v.nc; }
const void* image_data(const GreyView& v) { return v.data; }
long width_step(const GreyView& v) { return static_cast<long>(v.stride); }

}  // namespace

}  // namespace face_swap::hog_avx2

template <>
struct boothdesk_dlib_avx2::image_traits<face_swap::hog_avx2::GreyView> {
  using pixel_type = unsigned char;
};

namespace face_swap::hog_avx2 {

namespace {

using Scanner = wide::scan_fhog_pyramid<wide::pyramid_down<6>>;

// The columns of one pyramid level: for every column of the smaller picture that dlib's resize
// computes in vector lanes, its left source column and the two horizontal weights, exactly as those
// lanes compute them (single precision, accumulated four columns at a time).
struct LevelColumns {
  std::vector<std::int32_t> left;
  std::vector<float> frac, inv_frac;
  long vector_end = 0;  // columns from here on take dlib's scalar path
};

#if BOOTHDESK_HOG_WIDE
void level_columns(long in_nc, long out_nc, double x_scale, LevelColumns& cols) {
  cols.left.clear();
  cols.frac.clear();
  cols.inv_frac.clear();
  const double x = -4 * x_scale;
  // Converted to single precision where dlib's lanes convert them.
  const wide::simd4f step = static_cast<float>(4 * x_scale);
  wide::simd4f at(static_cast<float>(x), static_cast<float>(x + x_scale), static_cast<float>(x + 2 * x_scale),
                  static_cast<float>(x + 3 * x_scale));
  long c = 0;
  for (; c < out_nc + 4; c += 4) {
    at += step;
    const wide::simd4i left = wide::simd4i(at);
    const wide::simd4f frac = at - left;
    const wide::simd4f inv_frac = 1 - frac;
    const wide::simd4i right = left + 1;
    wide::int32 l[4], r[4];
    float f[4], g[4];
    left.store(l);
    right.store(r);
    if (r[3] >= in_nc) break;
    frac.store(f);
    inv_frac.store(g);
    cols.left.insert(cols.left.end(), l, l + 4);
    cols.frac.insert(cols.frac.end(), f, f + 4);
    cols.inv_frac.insert(cols.inv_frac.end(), g, g + 4);
  }
  cols.vector_end = c;
  // Room for a last block of eight.
  cols.left.resize(static_cast<std::size_t>(c) + 8, 0);
  cols.frac.resize(static_cast<std::size_t>(c) + 8, 0.0f);
  cols.inv_frac.resize(static_cast<std::size_t>(c) + 8, 0.0f);
}
#endif

// One level down dlib's pyramid_down<6> (5/6 of each side, bilinear): the very bytes its
// resize_image makes for grey pictures, with the same single-precision weights and the same sums
// in the same order, eight columns at a time, the columns' weights worked out once a level instead
// of once a row and the source bytes picked with byte shuffles instead of one load each.
template <class Image>
void pyramid_level(const Image& source, wide::array2d<unsigned char>& down, LevelColumns& cols) {
#if !BOOTHDESK_HOG_WIDE
  (void)cols;
  wide::pyramid_down<6>()(source, down);
#else
  const wide::const_image_view<Image> in(source);
  down.set_size((5 * in.nr()) / 6, (5 * in.nc()) / 6);
  wide::image_view<wide::array2d<unsigned char>> out(down);
  if (out.size() == 0 || in.size() == 0) return;
  const long in_nr = in.nr(), in_nc = in.nc(), out_nr = out.nr(), out_nc = out.nc();
  const double x_scale = (in_nc - 1) / static_cast<double>(std::max<long>(out_nc - 1, 1));
  const double y_scale = (in_nr - 1) / static_cast<double>(std::max<long>(out_nr - 1, 1));
  level_columns(in_nc, out_nc, x_scale, cols);
  const long vector_end = cols.vector_end;

  // A block of eight columns reads its sources with one 16-byte load a row when they lie within it.
  struct Block {
    long base = 0;  // -1: each source byte read alone
    __m128i pick{};
  };
  std::vector<Block> blocks;
  for (long c = 0; c < vector_end; c += 8) {
    Block b;
    const long n = std::min<long>(8, vector_end - c);
    const long first = cols.left[static_cast<std::size_t>(c)];
    const long last = cols.left[static_cast<std::size_t>(c + n - 1)] + 1;
    alignas(16) std::uint8_t pick[16] = {};
    if (last - first < 16 && first + 16 <= in_nc) {
      b.base = first;
      for (long k = 0; k < n; ++k) {
        const long at = cols.left[static_cast<std::size_t>(c + k)] - first;
        pick[k] = static_cast<std::uint8_t>(at);
        pick[8 + k] = static_cast<std::uint8_t>(at + 1);
      }
    } else {
      b.base = -1;
    }
    b.pick = _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
    blocks.push_back(b);
  }

  double y = -y_scale;
  for (long r = 0; r < out_nr; ++r) {
    y += y_scale;
    const long top = static_cast<long>(std::floor(y));
    const long bottom = std::min(top + 1, in_nr - 1);
    const double tb_frac = y - top;
    const wide::simd8f tb = static_cast<float>(tb_frac);
    const wide::simd8f inv_tb = static_cast<float>(1 - tb_frac);
    const unsigned char* top_row = &in[top][0];
    const unsigned char* bottom_row = &in[bottom][0];
    unsigned char* dst = &out[r][0];
    for (long c = 0; c < vector_end; c += 8) {
      const Block& b = blocks[static_cast<std::size_t>(c / 8)];
      const std::size_t i = static_cast<std::size_t>(c);
      wide::simd8f frac, inv_frac;
      frac.load(&cols.frac[i]);
      inv_frac.load(&cols.inv_frac[i]);
      const wide::simd8f tlf = inv_tb * inv_frac;
      const wide::simd8f trf = inv_tb * frac;
      const wide::simd8f blf = tb * inv_frac;
      const wide::simd8f brf = tb * frac;
      wide::simd8f tl, tr, bl, br;
      if (b.base >= 0) {
        const __m128i t = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top_row + b.base)), b.pick);
        const __m128i u =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom_row + b.base)), b.pick);
        tl = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(t));
        tr = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(t, 8)));
        bl = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(u));
        br = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(u, 8)));
      } else {
        float v[4][8] = {};
        const long n = std::min<long>(8, vector_end - c);
        for (long k = 0; k < n; ++k) {
          const long l = cols.left[i + static_cast<std::size_t>(k)];
          v[0][k] = top_row[l];
          v[1][k] = top_row[l + 1];
          v[2][k] = bottom_row[l];
          v[3][k] = bottom_row[l + 1];
        }
        tl.load(v[0]);
        tr.load(v[1]);
        bl.load(v[2]);
        br.load(v[3]);
      }
      // The sum exactly as dlib's resize writes it (the compiler fuses it the same way).
      const wide::simd8f sum = wide::simd8f(tlf * tl + trf * tr + blf * bl + brf * br);
      // value + 0.5 in double precision, truncated, as dlib converts it.
      const __m256 s = sum;
      const __m256d half = _mm256_set1_pd(0.5);
      const __m128i lo = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(s)), half));
      const __m128i hi = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)), half));
      const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(lo, hi), _mm_setzero_si128());
      if (vector_end - c >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c), bytes);
      } else {
        alignas(16) unsigned char tmp[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(tmp), bytes);
        std::copy_n(tmp, vector_end - c, dst + c);
      }
    }
    // The last columns, as dlib's scalar path computes them.
    double x = -x_scale + static_cast<double>(vector_end) * x_scale;
    for (long c = vector_end; c < out_nc; ++c) {
      x += x_scale;
      const long left = static_cast<long>(std::floor(x));
      const long right = std::min(left + 1, in_nc - 1);
      const float lr_frac = static_cast<float>(x - left);
      float tl = 0, trr = 0, bl = 0, br = 0;
      wide::assign_pixel(tl, in[top][left]);
      wide::assign_pixel(trr, in[top][right]);
      wide::assign_pixel(bl, in[bottom][left]);
      wide::assign_pixel(br, in[bottom][right]);
      const float temp = static_cast<float>((1 - tb_frac) * ((1 - lr_frac) * tl + lr_frac * trr) +
                                            tb_frac * ((1 - lr_frac) * bl + lr_frac * br));
      wide::assign_pixel(out[r][c], temp);
    }
  }
#endif
}

// What one thread keeps between detections: its detector and the buffers of the scan.
struct ThreadDetector {
  wide::frontal_face_detector detector;
  wide::array<wide::array<wide::array2d<float>>> feats;
  wide::array2d<unsigned char> levels[2];
  LevelColumns columns;
  std::vector<std::pair<double, wide::rectangle>> dets;
  std::vector<wide::rect_detection> found;
};

ThreadDetector& thread_detector(std::span<const unsigned char> model) {
  thread_local std::unique_ptr<ThreadDetector> state;
  if (!state) {
    auto made = std::make_unique<ThreadDetector>();
    std::ispanstream in(std::span(reinterpret_cast<const char*>(model.data()), model.size()));
    wide::deserialize(made->detector, in);
    state = std::move(made);
  }
  return *state;
}

}  // namespace

std::vector<hog::Box> detect(std::span<const unsigned char> model, const unsigned char* grey, long width, long height,
                             std::size_t stride) {
  ThreadDetector& t = thread_detector(model);
  const wide::frontal_face_detector& detector = t.detector;
  const Scanner& scanner = detector.get_scanner();
  const GreyView image{grey, height, width, stride};

  // The feature pyramid as the scanner's load() makes it (the same levels, the same features),
  // its smaller pictures made by pyramid_level.
  unsigned long levels = 0;
  wide::rectangle rect = wide::get_rect(image);
  const wide::pyramid_down<6> pyr;
  do {
    rect = pyr.rect_down(rect);
    ++levels;
  } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
           rect.height() >= scanner.get_min_pyramid_layer_height() && levels < scanner.get_max_pyramid_levels());
  if (t.feats.max_size() < levels) t.feats.set_max_size(levels);
  t.feats.set_size(levels);
  const auto& fe = scanner.get_feature_extractor();
  const int cell_size = static_cast<int>(scanner.get_cell_size());
  const int window_w = static_cast<int>(scanner.get_fhog_window_width());
  const int window_h = static_cast<int>(scanner.get_fhog_window_height());
  fe(image, t.feats[0], cell_size, window_h, window_w);
  if (levels > 1) {
    pyramid_level(image, t.levels[0], t.columns);
    fe(t.levels[0], t.feats[1], cell_size, window_h, window_w);
    for (unsigned long i = 2; i < levels; ++i) {
      pyramid_level(t.levels[i % 2], t.levels[(i + 1) % 2], t.columns);
      fe(t.levels[(i + 1) % 2], t.feats[i], cell_size, window_h, window_w);
    }
  }

  // Each of the detector's filters over the pyramid, then the overlap suppression across them, as
  // dlib's object_detector does it.
  const unsigned long box_w = scanner.get_fhog_window_width() - 2 * scanner.get_padding();
  const unsigned long box_h = scanner.get_fhog_window_height() - 2 * scanner.get_padding();
  t.found.clear();
  for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
    const auto& w = detector.get_processed_w(i);
    const double thresh = w.w(scanner.get_num_dimensions());
    wide::impl::detect_from_fhog_pyramid<wide::pyramid_down<6>>(t.feats, fe, w.get_detect_argument(), thresh, box_h,
                                                                box_w, cell_size, window_h, window_w, t.dets);
    t.found.reserve(t.found.size() + t.dets.size());
    for (const auto& [score, box] : t.dets) {
      wide::rect_detection d;
      d.detection_confidence = score - thresh;
      d.weight_index = i;
      d.rect = box;
      t.found.push_back(d);
    }
  }
  if (detector.num_detectors() > 1) std::sort(t.found.rbegin(), t.found.rend());
  const wide::test_box_overlap overlap = detector.get_overlap_tester();
  std::vector<wide::rectangle> kept;
  for (const wide::rect_detection& d : t.found) {
    if (std::any_of(kept.begin(), kept.end(), [&](const wide::rectangle& k) { return overlap(k, d.rect); })) continue;
    kept.push_back(d.rect);
  }
  std::vector<hog::Box> out;
  out.reserve(kept.size());
  for (const wide::rectangle& b : kept) out.push_back({b.left(), b.top(), b.right(), b.bottom()});
  return out;
}

std::vector<hog::Box> detect_reference(std::span<const unsigned char> model, const unsigned char* grey, long width,
                                       long height, std::size_t stride) {
  wide::array2d<unsigned char> img(height, width);
  for (long y = 0; y < height; ++y) std::copy_n(grey + static_cast<std::size_t>(y) * stride, width, &img[y][0]);
  std::vector<hog::Box> out;
  for (const wide::rectangle& b : thread_detector(model).detector(img))
    out.push_back({b.left(), b.top(), b.right(), b.bottom()});
  return out;
}

std::vector<unsigned char> pyramid_level_of(const unsigned char* grey, long width, long height, std::size_t stride,
                                            bool dlibs_own, long& down_width, long& down_height) {
  wide::array2d<unsigned char> down;
  if (dlibs_own) {
    wide::array2d<unsigned char> img(height, width);
    for (long y = 0; y < height; ++y) std::copy_n(grey + static_cast<std::size_t>(y) * stride, width, &img[y][0]);
    wide::pyramid_down<6>()(img, down);
  } else {
    LevelColumns cols;
    pyramid_level(GreyView{grey, height, width, stride}, down, cols);
  }
  down_width = down.nc();
  down_height = down.nr();
  std::vector<unsigned char> out;
  for (long y = 0; y < down.nr(); ++y) out.insert(out.end(), &down[y][0], &down[y][0] + down.nc());
  return out;
}

}  // namespace face_swap::hog_avx2
