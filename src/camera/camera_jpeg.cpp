#include "camera/camera_jpeg.h"

#include <turbojpeg.h>

#include <memory>
#include <utility>

#include "image/codec.h"
#include "image/resample.h"
#include "image/turbojpeg_decode.h"

namespace camera::jpeg {
namespace {

// Live frames on the fast path: larger pictures (and CMYK ones) take the general decoder, whose
// bound also covers the whole-picture buffers of a progressive file.
constexpr int kLiveMaxSide = 4096;
// The decode buffer a camera thread keeps between frames; a larger one is given back after use.
constexpr std::size_t kKeptDecodeBytes = 16u << 20;

// One decompressor and one decode buffer a thread, reused from frame to frame.
struct LiveDecoder {
  tjhandle handle = tjInitDecompress();
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t capacity = 0;
  LiveDecoder() = default;
  LiveDecoder(const LiveDecoder&) = delete;
  LiveDecoder& operator=(const LiveDecoder&) = delete;
  ~LiveDecoder() {
    if (handle) tjDestroy(handle);
  }
  // A call that failed (a warning too) may leave the decompressor in a state that refuses every
  // later frame (a header with two frame markers does), so it is replaced by a fresh one.
  void renew() {
    if (handle) tjDestroy(handle);
    handle = tjInitDecompress();
  }
  bool read_header(std::span<const std::uint8_t> bytes, int& w, int& h, int& subsamp, int& cs) {
    if (!handle) return false;
    if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &cs) == 0)
      return true;
    renew();
    return false;
  }
  // `call(flags)` runs one decode call on the handle (see image::turbojpeg_decode).
  template <class Call>
  core::Result<void> decode(Call&& call) {
    bool failed = false;
    auto result = image::turbojpeg_decode(handle, [&](int flags) {
      const int rc = call(flags);
      failed = failed || rc != 0;
      return rc;
    });
    if (failed) renew();
    if (!result) return core::fail_other(result.error());
    return {};
  }
  std::uint8_t* reserve(std::size_t n) {
    if (capacity < n) {
      buffer.reset(new std::uint8_t[n]);  // no clearing: the decoder writes every byte
      capacity = n;
    }
    return buffer.get();
  }
  void trim() {
    if (capacity > kKeptDecodeBytes) {
      buffer.reset();
      capacity = 0;
    }
  }
};

Size preview_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_w, std::uint32_t max_h, PreviewFit fit) {
  return fit == PreviewFit::Always ? fit_size(w, h, max_w, max_h) : reduce_size(w, h, max_w, max_h);
}

PreviewFrame fit_decoded(PreviewFrame&& full, Size s) {
  if (s.width == full.width && s.height == full.height) return std::move(full);
  return box_resize_rgba(full.pixels.data(), full.width, full.height, static_cast<std::size_t>(full.width) * 4, s.width,
                         s.height);
}

PreviewFrame from_image(image::RgbaImage&& img) {
  PreviewFrame f;
  f.width = img.width;
  f.height = img.height;
  f.pixels = std::move(img.pixels);
  return f;
}

image::RgbaImage to_image(const PreviewFrame& f) {
  image::RgbaImage img;
  img.width = f.width;
  img.height = f.height;
  img.pixels = f.pixels;
  return img;
}

}  // namespace

core::Result<Header> read_header(std::span<const std::uint8_t> bytes) {
  auto info = image::probe(bytes);
  if (!info) return core::fail_other(info.error());
  if (info->format != image::Format::Jpeg) return core::fail_other("Not a JPEG file");
  return Header{info->width, info->height};
}

core::Result<PreviewFrame> decode(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  auto header = read_header(bytes);
  if (!header) return std::unexpected(header.error());
  if (header->width > limits.max_width || header->height > limits.max_height) {
    return core::fail_other("JPEG dimensions exceed the decoder's limits");
  }
  image::DecodeOptions options;
  options.max_bytes = limits.max_bytes;
  options.min_width = limits.reduce_to_width;
  options.min_height = limits.reduce_to_height;
  options.reduce_gap = limits.reduce_gap;
  auto img = image::decode(bytes, options);
  if (!img) return core::fail_other(img.error());
  PreviewFrame f = from_image(std::move(*img));
  for (std::size_t i = 3; i < f.pixels.size(); i += 4) f.pixels[i] = 255;
  return f;
}

core::Result<PreviewFrame> decode_preview(std::span<const std::uint8_t> bytes, std::uint32_t max_w, std::uint32_t max_h,
                                          PreviewFit fit) {
  thread_local LiveDecoder dec;
  int w = 0, h = 0, subsamp = 0, cs = 0;
  const bool fast = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF &&
                    dec.read_header(bytes, w, h, subsamp, cs) && w > 0 && h > 0 && w <= kLiveMaxSide &&
                    h <= kLiveMaxSide && cs != TJCS_CMYK && cs != TJCS_YCCK;
  if (!fast) {
    // Whatever the fast path does not take gets the general decoder's checks and messages.
    DecodeLimits limits;
    limits.reduce_to_width = max_w;
    limits.reduce_to_height = max_h;
    limits.reduce_gap = 1.0;
    auto full = decode(bytes, limits);
    if (!full) return full;
    const Size s = preview_size(full->width, full->height, max_w, max_h, fit);
    return fit_decoded(std::move(*full), s);
  }
  const Size target = preview_size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), max_w, max_h, fit);
  // The DCT scale: the smallest of 1/8, 1/4, 1/2 and 1 that still covers the target size. The
  // decoder's other scales have no vectorised inverse transform and cost more than the box filter
  // they would save.
  int sw = w, sh = h;
  int n = 0;
  const tjscalingfactor* sf = tjGetScalingFactors(&n);
  const int tw = static_cast<int>(target.width), th = static_cast<int>(target.height);
  for (int k = 0; sf && k < n; ++k) {
    const tjscalingfactor f = sf[k];
    const int q = f.num > 0 && f.num <= f.denom && f.denom % f.num == 0 ? f.denom / f.num : 0;
    if (q != 1 && q != 2 && q != 4 && q != 8) continue;
    const int cw = TJSCALED(w, f), ch = TJSCALED(h, f);
    if (cw >= tw && ch >= th && static_cast<std::int64_t>(cw) * ch < static_cast<std::int64_t>(sw) * sh) {
      sw = cw;
      sh = ch;
    }
  }
  const std::size_t pitch = static_cast<std::size_t>(sw) * 4;
  const bool exact = sw == tw && sh == th;
  // Reducing further: the box filter takes it the rest of the way on the decoded Y, Cb and Cr
  // planes (the colour conversion is linear, so only the reduced picture is converted, and the
  // decoder skips its own conversion and chroma upsampling).
  if (!exact && sw >= tw && sh >= th) {
    YccPlanes planes;
    planes.width = static_cast<std::uint32_t>(sw);
    planes.height = static_cast<std::uint32_t>(sh);
    int components = 3;
    switch (subsamp) {
      case TJSAMP_444:
        break;
      case TJSAMP_422:
        planes.hshift = 1;
        break;
      case TJSAMP_420:
        planes.hshift = planes.vshift = 1;
        break;
      case TJSAMP_440:
        planes.vshift = 1;
        break;
      case TJSAMP_411:
        planes.hshift = 2;
        break;
      case TJSAMP_GRAY:
        components = 1;
        break;
      default:
        components = 0;
    }
    if (cs != (components == 1 ? TJCS_GRAY : TJCS_YCbCr)) components = 0;
    int strides[3] = {0, 0, 0};
    std::size_t sizes[3] = {0, 0, 0}, total = 0;
    for (int c = 0; c < components; ++c) {
      strides[c] = tjPlaneWidth(c, sw, subsamp);
      const int rows = tjPlaneHeight(c, sh, subsamp);
      if (strides[c] <= 0 || rows <= 0) components = 0;
      sizes[c] = static_cast<std::size_t>(strides[c]) * rows;
      total += sizes[c];
    }
    if (components > 0) {
      unsigned char* dst[3] = {dec.reserve(total), nullptr, nullptr};
      for (int c = 1; c < components; ++c) dst[c] = dst[c - 1] + sizes[c - 1];
      auto decoded = dec.decode([&](int flags) {
        return tjDecompressToYUVPlanes(dec.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), dst, sw,
                                       strides, sh, flags);
      });
      if (!decoded) return std::unexpected(decoded.error());
      for (int c = 0; c < components; ++c) {
        planes.plane[c] = dst[c];
        planes.stride[c] = static_cast<std::size_t>(strides[c]);
      }
      PreviewFrame out = box_resize_ycc(planes, target.width, target.height);
      dec.trim();
      return out;
    }
  }
  // The size itself (the decoder's own conversion and chroma interpolation, straight into the
  // frame), an enlargement, or a colour layout the planes above do not take: RGBA.
  PreviewFrame out;
  std::uint8_t* dst = nullptr;
  if (exact) {
    out.width = target.width;
    out.height = target.height;
    out.pixels.resize(pitch * sh);
    dst = out.pixels.data();
  } else {
    dst = dec.reserve(pitch * sh);
  }
  auto decoded = dec.decode([&](int flags) {
    return tjDecompress2(dec.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), dst, sw,
                         static_cast<int>(pitch), sh, TJPF_RGBA, flags);
  });
  if (!decoded) return std::unexpected(decoded.error());
  if (!exact) {
    out = box_resize_rgba(dst, static_cast<std::uint32_t>(sw), static_cast<std::uint32_t>(sh), pitch, target.width,
                          target.height);
    dec.trim();
  }
  return out;
}

core::Result<std::vector<std::uint8_t>> encode(const PreviewFrame& rgba, int quality) {
  auto bytes = image::encode_jpeg(to_image(rgba), quality);
  if (!bytes) return core::fail_other(bytes.error());
  return std::move(*bytes);
}

PreviewFrame resize_lanczos3(const PreviewFrame& src, std::uint32_t out_w, std::uint32_t out_h) {
  image::RgbaView view;
  view.data = src.pixels.data();
  view.width = src.width;
  view.height = src.height;
  view.stride = static_cast<std::size_t>(src.width) * 4;
  return from_image(image::resize_lanczos3(view, out_w, out_h));
}

}  // namespace camera::jpeg
