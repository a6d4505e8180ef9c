#include "camera_jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace camera::jpeg {
namespace {

struct Handle {
  tjhandle h;
  explicit Handle(tjhandle x) : h(x) {}
  ~Handle() {
    if (h) tjDestroy(h);
  }
};

std::string tj_error(tjhandle h) {
  const char* e = tjGetErrorStr2(h);
  return e ? e : "JPEG error";
}

}  // namespace

core::Result<Header> read_header(std::span<const std::uint8_t> bytes) {
  Handle tj(tjInitDecompress());
  if (!tj.h) return core::fail_other("JPEG decoder unavailable");
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0) {
    return core::fail_other(tj_error(tj.h));
  }
  return Header{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

core::Result<PreviewFrame> decode(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  Handle tj(tjInitDecompress());
  if (!tj.h) return core::fail_other("JPEG decoder unavailable");
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0) {
    return core::fail_other(tj_error(tj.h));
  }
  if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > limits.max_width ||
      static_cast<std::uint32_t>(h) > limits.max_height) {
    return core::fail_other("JPEG dimensions exceed the decoder's limits");
  }
  int sw = w, sh = h;
  if (limits.reduce_to_width > 0 && limits.reduce_to_height > 0) {
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
      int fw = TJSCALED(w, factors[i]), fh = TJSCALED(h, factors[i]);
      if (factors[i].num > factors[i].denom) continue;
      if (static_cast<std::uint32_t>(fw) >= 2 * limits.reduce_to_width &&
          static_cast<std::uint32_t>(fh) >= 2 * limits.reduce_to_height && fw * fh < sw * sh) {
        sw = fw;
        sh = fh;
      }
    }
  }
  std::uint64_t need = static_cast<std::uint64_t>(sw) * sh * 4;
  if (need > limits.max_bytes) return core::fail_other("JPEG needs more memory than allowed");
  PreviewFrame f;
  f.width = static_cast<std::uint32_t>(sw);
  f.height = static_cast<std::uint32_t>(sh);
  f.pixels.resize(need);
  if (tjDecompress2(tj.h, bytes.data(), static_cast<unsigned long>(bytes.size()), f.pixels.data(), sw, 0, sh,
                    TJPF_RGBA, TJFLAG_FASTDCT) != 0 &&
      tjGetErrorCode(tj.h) == TJERR_FATAL) {
    return core::fail_other(tj_error(tj.h));
  }
  return f;
}

core::Result<std::vector<std::uint8_t>> encode(const PreviewFrame& rgba, int quality) {
  Handle tj(tjInitCompress());
  if (!tj.h) return core::fail_other("JPEG encoder unavailable");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.h, rgba.pixels.data(), static_cast<int>(rgba.width), 0, static_cast<int>(rgba.height), TJPF_RGBA,
                  &out, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
    std::string e = tj_error(tj.h);
    if (out) tjFree(out);
    return core::fail_other(e);
  }
  std::vector<std::uint8_t> bytes(out, out + size);
  tjFree(out);
  return bytes;
}

namespace {

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  double px = M_PI * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

struct Kernel {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] per output, packed at stride `width`
  int width = 0;
};

Kernel make_kernel(std::uint32_t src, std::uint32_t dst) {
  Kernel k;
  double scale = static_cast<double>(src) / dst;
  double support = 3.0 * std::max(1.0, scale);
  double filter_scale = std::max(1.0, scale);
  k.width = static_cast<int>(std::ceil(support)) * 2 + 1;
  k.first.resize(dst);
  k.count.resize(dst);
  k.weights.assign(static_cast<std::size_t>(dst) * k.width, 0.f);
  for (std::uint32_t i = 0; i < dst; ++i) {
    double center = (i + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(std::floor(center - support)));
    int hi = std::min(static_cast<int>(src), static_cast<int>(std::ceil(center + support)));
    double total = 0;
    int n = 0;
    for (int j = lo; j < hi && n < k.width; ++j, ++n) {
      double w = lanczos3((j + 0.5 - center) / filter_scale);
      k.weights[static_cast<std::size_t>(i) * k.width + n] = static_cast<float>(w);
      total += w;
    }
    if (total != 0) {
      for (int m = 0; m < n; ++m) k.weights[static_cast<std::size_t>(i) * k.width + m] /= static_cast<float>(total);
    }
    k.first[i] = lo;
    k.count[i] = n;
  }
  return k;
}

}  // namespace

PreviewFrame resize_lanczos3(const PreviewFrame& src, std::uint32_t out_w, std::uint32_t out_h) {
  Kernel kx = make_kernel(src.width, out_w), ky = make_kernel(src.height, out_h);
  std::vector<float> tmp(static_cast<std::size_t>(out_w) * src.height * 4);
  for (std::uint32_t y = 0; y < src.height; ++y) {
    const std::uint8_t* row = src.pixels.data() + static_cast<std::size_t>(y) * src.width * 4;
    float* out = tmp.data() + static_cast<std::size_t>(y) * out_w * 4;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      float a[4] = {0, 0, 0, 0};
      const float* w = kx.weights.data() + static_cast<std::size_t>(x) * kx.width;
      const std::uint8_t* p = row + static_cast<std::size_t>(kx.first[x]) * 4;
      for (int k = 0; k < kx.count[x]; ++k, p += 4) {
        for (int c = 0; c < 4; ++c) a[c] += w[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = a[c];
    }
  }
  PreviewFrame dst;
  dst.width = out_w;
  dst.height = out_h;
  dst.pixels.resize(static_cast<std::size_t>(out_w) * out_h * 4);
  std::vector<float> acc(static_cast<std::size_t>(out_w) * 4);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.f);
    const float* w = ky.weights.data() + static_cast<std::size_t>(y) * ky.width;
    for (int k = 0; k < ky.count[y]; ++k) {
      const float* row = tmp.data() + static_cast<std::size_t>(ky.first[y] + k) * out_w * 4;
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * row[i];
    }
    std::uint8_t* out = dst.pixels.data() + static_cast<std::size_t>(y) * out_w * 4;
    for (std::size_t i = 0; i < acc.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
  }
  return dst;
}

}  // namespace camera::jpeg
