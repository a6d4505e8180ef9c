// The size rules and the box filter of live frames.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "camera/camera_frame.h"
#include "camera/camera_jpeg.h"
#include "image/codec.h"
#include "photo_test_support.h"

using camera::Size;

TEST(CameraFrame, SizeRules) {
  struct Case {
    std::uint32_t w, h;
    Size reduced, fitted;
  } cases[] = {
      {640, 480, {640, 480}, {640, 480}},   {320, 240, {320, 240}, {640, 480}},   {1280, 720, {640, 360}, {640, 360}},
      {1920, 1080, {640, 360}, {640, 360}}, {641, 480, {640, 479}, {640, 479}},   {480, 640, {360, 480}, {360, 480}},
      {1024, 680, {640, 425}, {640, 425}},  {1920, 1280, {640, 427}, {640, 427}}, {4096, 1, {640, 1}, {640, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera::reduce_size(c.w, c.h, 640, 480), c.reduced) << c.w << "x" << c.h;
    EXPECT_EQ(camera::fit_size(c.w, c.h, 640, 480), c.fitted) << c.w << "x" << c.h;
  }
}

TEST(CameraFrame, BoxFilterAveragesTheCoveredPixels) {
  // 6 × 3 RGBA: two 3 × 3 blocks, each output pixel the rounded mean of its block.
  std::vector<std::uint8_t> src(6 * 3 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      std::uint8_t* p = &src[(y * 6 + x) * 4];
      p[0] = static_cast<std::uint8_t>(x < 3 ? 10 * (y * 3 + x) : 255);
      p[1] = static_cast<std::uint8_t>(x < 3 ? 1 : 2);
      p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = 255;
    }
  }
  auto out = camera::box_resize_rgba(src.data(), 6, 3, 24, 2, 1);
  ASSERT_EQ(out.pixels.size(), 8u);
  EXPECT_EQ(out.pixels[0], 40);  // mean of 0, 10, …, 80
  EXPECT_EQ(out.pixels[1], 1);
  EXPECT_EQ(out.pixels[2], 2);  // mean of x + y over the block: 18 / 9
  EXPECT_EQ(out.pixels[4], 255);
  EXPECT_EQ(out.pixels[5], 2);
  EXPECT_EQ(out.pixels[6], 5);  // 45 / 9
  EXPECT_EQ(out.pixels[7], 255);
  // 2 × 1 to 3 × 1 (enlarging): the middle pixel covers half of each source pixel.
  std::vector<std::uint8_t> two = {0, 0, 0, 255, 200, 100, 50, 255};
  auto wide = camera::box_resize_rgba(two.data(), 2, 1, 8, 3, 1);
  EXPECT_EQ(wide.pixels[0], 0);
  EXPECT_EQ(wide.pixels[4], 100);
  EXPECT_EQ(wide.pixels[8], 200);
}

TEST(CameraFrame, YuyvConvertsInRgbaOrderWithOpaqueAlpha) {
  // 4 × 2 YUYV: white on the left pair, pure red (BT.601 video range) on the right pair.
  std::vector<std::uint8_t> yuyv = {235, 128, 235, 128, 81, 90, 81, 240, 235, 128, 235, 128, 81, 90, 81, 240};
  platform::CaptureFrame f{4, 2, platform::PixelFormat::Yuyv, yuyv, 0};
  auto rgba = camera::capture_frame_to_rgba(f).value();
  ASSERT_EQ(rgba.pixels.size(), 4u * 2u * 4u);
  EXPECT_EQ(rgba.pixels[0], 255);
  EXPECT_EQ(rgba.pixels[1], 255);
  EXPECT_EQ(rgba.pixels[2], 255);
  const std::uint8_t* red = &rgba.pixels[2 * 4];
  EXPECT_GE(red[0], 250);
  EXPECT_LE(red[1], 5);
  EXPECT_LE(red[2], 5);
  for (std::size_t i = 3; i < rgba.pixels.size(); i += 4) EXPECT_EQ(rgba.pixels[i], 255);
  platform::CaptureFrame short_frame{4, 2, platform::PixelFormat::Yuyv, std::vector<std::uint8_t>(15), 0};
  EXPECT_EQ(camera::capture_frame_to_preview(short_frame).error().text, "Invalid camera preview buffer");
}

namespace {

// Straightforward reference of the box filter: each output pixel the area-weighted mean of the
// source pixels it covers, in double precision, from `sample(x, y, channel)`.
template <class Sample>
std::vector<double> reference_box(std::uint32_t w, std::uint32_t h, std::uint32_t out_w, std::uint32_t out_h,
                                  int channels, Sample sample) {
  std::vector<double> out(static_cast<std::size_t>(out_w) * out_h * channels, 0.0);
  const double sx = static_cast<double>(w) / out_w, sy = static_cast<double>(h) / out_h;
  auto cover = [](double a, double b, std::uint32_t j) {
    return std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j)));
  };
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    for (std::uint32_t ox = 0; ox < out_w; ++ox) {
      const double x0 = ox * sx, x1 = (ox + 1) * sx, y0 = oy * sy, y1 = (oy + 1) * sy;
      for (std::uint32_t y = static_cast<std::uint32_t>(y0); y < std::min<double>(h, std::ceil(y1)); ++y) {
        for (std::uint32_t x = static_cast<std::uint32_t>(x0); x < std::min<double>(w, std::ceil(x1)); ++x) {
          const double a = cover(x0, x1, x) * cover(y0, y1, y) / (sx * sy);
          for (int c = 0; c < channels; ++c)
            out[(static_cast<std::size_t>(oy) * out_w + ox) * channels + c] += a * sample(x, y, c);
        }
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return v;
}

int max_error(const camera::PreviewFrame& got, const std::vector<double>& want, int channels_checked) {
  int worst = 0;
  for (std::size_t i = 0; i < want.size() / 4; ++i) {
    for (int c = 0; c < channels_checked; ++c) {
      const double e = std::abs(got.pixels[i * 4 + c] - std::clamp(want[i * 4 + c], 0.0, 255.0));
      worst = std::max(worst, static_cast<int>(std::ceil(e - 0.5)));
    }
  }
  return worst;
}

// A JPEG with the given chroma subsampling (webcams send 4:2:2 as often as 4:2:0).
std::vector<std::uint8_t> encode_jpeg(const camera::PreviewFrame& pic, int subsamp) {
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(h, pic.pixels.data(), static_cast<int>(pic.width), 0, static_cast<int>(pic.height),
                             TJPF_RGBA, &buf, &size, subsamp, 90, 0);
  std::vector<std::uint8_t> out;
  if (rc == 0) out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

struct ResizeCase {
  std::uint32_t w, h, out_w, out_h;
  std::size_t pad;  // bytes past each source row
};

// Reductions by whole and fractional factors, odd sides, one row, padded rows, enlarging, identity.
constexpr ResizeCase kResizeCases[] = {
    {1920, 1080, 640, 360, 0}, {960, 540, 640, 360, 12}, {641, 480, 640, 479, 4},
    {37, 23, 11, 7, 8},        {4096, 2, 640, 1, 0},     {5, 3, 7, 4, 4},
    {2, 2, 5, 5, 0},           {33, 17, 33, 17, 16},     {3, 3, 1, 1, 0},
};

}  // namespace

TEST(CameraFrame, RgbaBoxFilterMatchesTheAreaMean) {
  for (const auto& c : kResizeCases) {
    const std::size_t stride = static_cast<std::size_t>(c.w) * 4 + c.pad;
    const auto src = random_bytes(stride * c.h, c.w * 7919 + c.h);
    auto at = [&](std::uint32_t x, std::uint32_t y, int ch) { return double(src[y * stride + x * 4 + ch]); };
    const auto want = reference_box(c.w, c.h, c.out_w, c.out_h, 4, at);
    const auto got = camera::box_resize_rgba(src.data(), c.w, c.h, stride, c.out_w, c.out_h);
    ASSERT_EQ(got.width, c.out_w);
    ASSERT_EQ(got.height, c.out_h);
    ASSERT_EQ(got.pixels.size(), want.size());
    EXPECT_LE(max_error(got, want, 4), 1) << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h;
  }
  // A captured RGBA frame comes out opaque whatever its alpha bytes say, reduced or not.
  for (std::uint32_t w : {1280u, 640u}) {
    platform::CaptureFrame f{w, 8, platform::PixelFormat::Rgba, random_bytes(w * 8 * 4, 3), 0};
    const auto preview = camera::capture_frame_to_preview(f).value();
    EXPECT_EQ(preview.width, 640u);
    EXPECT_EQ(preview.height, w == 1280 ? 4u : 8u);
    for (std::size_t i = 3; i < preview.pixels.size(); i += 4) ASSERT_EQ(preview.pixels[i], 255) << w;
  }
}

// However far a side shrinks, a picture of one colour stays that colour exactly (the filter's
// shares of each output pixel add up to one, and their rounding does not pile up over many taps).
TEST(CameraFrame, RgbaBoxFilterKeepsAUniformPictureAtAnyReduction) {
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  } cases[] = {
      {2400, 1800, 16, 12},  // 150 times a side
      {3001, 1999, 13, 9},   // about 230 times, not whole
      {6000, 40, 20, 1},     // 300 times across, 40 down
      {40, 6000, 1, 20},     // the same down
      {50000, 2, 50, 1},     // 1000 times across
      {2, 70000, 1, 70},     // 1000 times down
      {65536, 1, 1, 1},      // one pixel of a whole row
  };
  for (const auto& c : cases) {
    for (const std::uint8_t v : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{10}, std::uint8_t{128},
                                 std::uint8_t{254}, std::uint8_t{255}}) {
      const std::vector<std::uint8_t> src(static_cast<std::size_t>(c.w) * c.h * 4, v);
      const auto got =
          camera::box_resize_rgba(src.data(), c.w, c.h, static_cast<std::size_t>(c.w) * 4, c.out_w, c.out_h);
      ASSERT_EQ(got.pixels.size(), static_cast<std::size_t>(c.out_w) * c.out_h * 4);
      const auto [lo, hi] = std::minmax_element(got.pixels.begin(), got.pixels.end());
      EXPECT_TRUE(*lo == v && *hi == v) << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h << " of " << int(v)
                                        << ": " << int(*lo) << " to " << int(*hi);
    }
  }
}

TEST(CameraFrame, YuyvReducesThenConvertsLikeTheAreaMean) {
  // BT.601 video range of the area-mean Y, U and V; every pixel takes its pair's chroma, an
  // unpaired last pixel (odd width) its own U and the V before it.
  for (const auto& c : kResizeCases) {
    const std::size_t stride = static_cast<std::size_t>(c.w) * 2 + c.pad;
    const auto src = random_bytes(stride * c.h, c.w * 104729 + c.h);
    auto yuv = [&](std::uint32_t x, std::uint32_t y, int ch) {
      const std::uint8_t* row = src.data() + y * stride;
      const std::uint32_t pair = x & ~1u;
      if (ch == 0) return double(row[x * 2]);
      if (ch == 1) return double(row[pair * 2 + 1]);
      return double(pair + 1 < c.w ? row[pair * 2 + 3] : (pair > 0 ? row[pair * 2 - 1] : 128));
    };
    auto mean = reference_box(c.w, c.h, c.out_w, c.out_h, 3, yuv);
    std::vector<double> want(mean.size() / 3 * 4);
    for (std::size_t i = 0; i < mean.size() / 3; ++i) {
      const double Y = mean[i * 3] - 16, U = mean[i * 3 + 1] - 128, V = mean[i * 3 + 2] - 128;
      want[i * 4 + 0] = 1.164 * Y + 1.596 * V;
      want[i * 4 + 1] = 1.164 * Y - 0.392 * U - 0.813 * V;
      want[i * 4 + 2] = 1.164 * Y + 2.017 * U;
      want[i * 4 + 3] = 255;
    }
    const auto got = camera::box_resize_yuyv(src.data(), c.w, c.h, stride, c.out_w, c.out_h);
    ASSERT_EQ(got.pixels.size(), want.size());
    EXPECT_LE(max_error(got, want, 4), 1) << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h;
  }
}

TEST(CameraFrame, YccPlanesReduceThenConvertLikeTheAreaMean) {
  // Full-range Y, Cb, Cr as JPEG files hold them: each luma pixel takes the chroma sample covering
  // it; grey has neutral chroma.
  struct Case {
    ResizeCase size;
    std::uint32_t hshift, vshift;
    bool grey;
  } cases[] = {
      {{960, 540, 640, 360, 0}, 1, 1, false}, {{37, 23, 11, 7, 8}, 1, 1, false}, {{641, 480, 640, 479, 4}, 1, 0, false},
      {{33, 17, 20, 9, 0}, 0, 0, false},      {{35, 9, 8, 3, 0}, 2, 0, false},   {{21, 30, 10, 13, 0}, 0, 1, false},
      {{50, 20, 17, 7, 0}, 0, 0, true},
  };
  for (const auto& c : cases) {
    const auto& z = c.size;
    const std::uint32_t cw = ((z.w - 1) >> c.hshift) + 1, ch = ((z.h - 1) >> c.vshift) + 1;
    const std::size_t ys = z.w + z.pad, cs = cw + z.pad;
    const auto y = random_bytes(ys * z.h, z.w * 31 + z.h);
    const auto cb = random_bytes(cs * ch, z.w * 37 + z.h), cr = random_bytes(cs * ch, z.w * 41 + z.h);
    camera::YccPlanes planes;
    planes.width = z.w;
    planes.height = z.h;
    planes.plane[0] = y.data();
    planes.stride[0] = ys;
    if (!c.grey) {
      planes.plane[1] = cb.data();
      planes.plane[2] = cr.data();
      planes.stride[1] = planes.stride[2] = cs;
      planes.hshift = c.hshift;
      planes.vshift = c.vshift;
    }
    auto ycc = [&](std::uint32_t x, std::uint32_t row, int k) {
      if (k == 0) return double(y[row * ys + x]);
      if (c.grey) return 128.0;
      const std::size_t at = (row >> c.vshift) * cs + (x >> c.hshift);
      return double(k == 1 ? cb[at] : cr[at]);
    };
    const auto mean = reference_box(z.w, z.h, z.out_w, z.out_h, 3, ycc);
    std::vector<double> want(mean.size() / 3 * 4);
    for (std::size_t i = 0; i < mean.size() / 3; ++i) {
      const double Y = mean[i * 3], Cb = mean[i * 3 + 1] - 128, Cr = mean[i * 3 + 2] - 128;
      want[i * 4 + 0] = Y + 1.402 * Cr;
      want[i * 4 + 1] = Y - 0.344136 * Cb - 0.714136 * Cr;
      want[i * 4 + 2] = Y + 1.772 * Cb;
      want[i * 4 + 3] = 255;
    }
    const auto got = camera::box_resize_ycc(planes, z.out_w, z.out_h);
    ASSERT_EQ(got.pixels.size(), want.size());
    EXPECT_LE(max_error(got, want, 4), 1) << z.w << "x" << z.h << " -> " << z.out_w << "x" << z.out_h << " shift "
                                          << c.hshift << "," << c.vshift << (c.grey ? " grey" : "");
  }
}

TEST(CameraFrame, JpegLiveFramesHaveTheFitSizeAndTheFullDecodesColours) {
  using camera::jpeg::PreviewFit;
  struct Case {
    std::uint32_t w, h;
    PreviewFit fit;
    Size out;
    int subsamp = TJSAMP_420;
  } cases[] = {
      {1920, 1080, PreviewFit::ReduceOnly, {640, 360}},  // DCT 1/2, then the box filter on the planes
      {1920, 1080, PreviewFit::ReduceOnly, {640, 360}, TJSAMP_422},
      {1280, 720, PreviewFit::ReduceOnly, {640, 360}},  // DCT 1/2 is the size itself
      {1024, 680, PreviewFit::Always, {640, 425}},      // full decode, then the box filter
      {2048, 1024, PreviewFit::Always, {640, 320}, TJSAMP_444},
      {801, 601, PreviewFit::Always, {640, 480}, TJSAMP_GRAY},
      {320, 240, PreviewFit::ReduceOnly, {320, 240}},
      {320, 240, PreviewFit::Always, {640, 480}},    // enlarged
      {4200, 60, PreviewFit::ReduceOnly, {640, 9}},  // past the fast path's bound
  };
  for (const auto& c : cases) {
    // Smooth colour ramps with a soft diagonal wave: every decode scale sees the same picture.
    camera::PreviewFrame pic{c.w, c.h, std::vector<std::uint8_t>(static_cast<std::size_t>(c.w) * c.h * 4)};
    for (std::uint32_t y = 0; y < c.h; ++y) {
      for (std::uint32_t x = 0; x < c.w; ++x) {
        std::uint8_t* p = &pic.pixels[(static_cast<std::size_t>(y) * c.w + x) * 4];
        p[0] = static_cast<std::uint8_t>(30 + 190 * x / c.w);
        p[1] = static_cast<std::uint8_t>(40 + 170 * y / c.h);
        p[2] = static_cast<std::uint8_t>(128 + 90 * std::sin((x + y) * 40.0 / (c.w + c.h)));
        p[3] = 255;
      }
    }
    if (c.subsamp == TJSAMP_GRAY) {
      for (std::size_t i = 0; i < pic.pixels.size(); i += 4) pic.pixels[i + 1] = pic.pixels[i + 2] = pic.pixels[i];
    }
    const auto bytes = encode_jpeg(pic, c.subsamp);
    ASSERT_FALSE(bytes.empty());
    const auto got = camera::jpeg::decode_preview(bytes, 640, 480, c.fit).value();
    ASSERT_EQ(Size(got.width, got.height), c.out) << c.w << "x" << c.h << " subsampling " << c.subsamp;
    const auto full = camera::jpeg::decode(bytes).value();
    auto at = [&](std::uint32_t x, std::uint32_t y, int ch) { return double(full.pixels[(y * c.w + x) * 4 + ch]); };
    const auto want = reference_box(c.w, c.h, c.out.width, c.out.height, 4, at);
    double total = 0;
    for (std::size_t i = 0; i < want.size(); ++i) total += std::abs(got.pixels[i] - want[i]);
    EXPECT_LT(total / want.size(), 1.0) << c.w << "x" << c.h << " subsampling " << c.subsamp;
    EXPECT_LE(max_error(got, want, 4), 6) << c.w << "x" << c.h << " subsampling " << c.subsamp;
    for (std::size_t i = 3; i < got.pixels.size(); i += 4) ASSERT_EQ(got.pixels[i], 255);
  }
  // A webcam's MJPEG frame takes the same path; broken or foreign bytes are refused.
  camera::PreviewFrame grey{1920, 1080, std::vector<std::uint8_t>(1920 * 1080 * 4, 200)};
  platform::CaptureFrame mjpeg{1920, 1080, platform::PixelFormat::Mjpeg, camera::jpeg::encode(grey, 80).value(), 0};
  const auto live = camera::capture_frame_to_preview(mjpeg).value();
  EXPECT_EQ(Size(live.width, live.height), Size(640, 360));
  EXPECT_NEAR(live.pixels[(180 * 640 + 320) * 4], 200, 1);
  mjpeg.data.resize(mjpeg.data.size() / 3);
  EXPECT_TRUE(camera::capture_frame_to_preview(mjpeg).has_value());  // a cut-off tail still shows
  mjpeg.data.resize(40);
  EXPECT_FALSE(camera::capture_frame_to_preview(mjpeg).has_value());
  mjpeg.data = random_bytes(4000, 11);
  EXPECT_FALSE(camera::capture_frame_to_preview(mjpeg).has_value());
}

TEST(CameraFrame, PhotoLikeLiveFramesMatchTheAreaMeanOfTheFullDecode) {
  // A real scene (edges, fine stripes, texture, grain) at a webcam's quality: the reduced DCT
  // scale, the box filter on the planes and the late colour conversion must still give the area
  // mean of the full-size decode, not only on smooth ramps.
  using camera::jpeg::PreviewFit;
  const image::RgbaImage scene = photo_test::photo_like(1920, 1080);
  auto crop = [&](std::uint32_t w, std::uint32_t h) {
    image::RgbaImage out(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
      std::copy_n(scene.row(y + (1080 - h) / 2) + (1920 - w) / 2 * 4, w * 4, out.row(y));
    return out;
  };
  image::RgbaImage portrait(1080, 1920);
  for (std::uint32_t y = 0; y < 1920; ++y)
    for (std::uint32_t x = 0; x < 1080; ++x) std::copy_n(scene.at(y, x), 4, portrait.at(x, y));
  struct Case {
    const char* what;
    image::RgbaImage pic;
    image::Chroma chroma;
    PreviewFit fit;
    Size out;
  } cases[] = {
      {"1080p 4:2:2 (DCT 1/2, box on the planes)", scene, image::Chroma::Half422, PreviewFit::ReduceOnly, {640, 360}},
      {"1080p 4:2:0", scene, image::Chroma::Half420, PreviewFit::ReduceOnly, {640, 360}},
      {"1080p 4:4:4", scene, image::Chroma::Full444, PreviewFit::ReduceOnly, {640, 360}},
      {"720p 4:2:2 (DCT 1/2 is the size)", crop(1280, 720), image::Chroma::Half422, PreviewFit::ReduceOnly, {640, 360}},
      {"1366x768 4:2:2 (odd half width)", crop(1366, 768), image::Chroma::Half422, PreviewFit::ReduceOnly, {640, 360}},
      {"portrait 4:2:0", portrait, image::Chroma::Half420, PreviewFit::ReduceOnly, {270, 480}},
      {"helper 1024x680 (full scale, box)", crop(1024, 680), image::Chroma::Half420, PreviewFit::Always, {640, 425}},
  };
  for (const auto& c : cases) {
    const auto bytes = image::encode_jpeg(c.pic, 80, c.chroma).value();
    const auto got = camera::jpeg::decode_preview(bytes, 640, 480, c.fit).value();
    ASSERT_EQ(Size(got.width, got.height), c.out) << c.what;
    const auto full = camera::jpeg::decode(bytes).value();
    const std::uint32_t w = full.width;
    auto at = [&](std::uint32_t x, std::uint32_t y, int ch) { return double(full.pixels[(y * w + x) * 4 + ch]); };
    const auto want = reference_box(w, full.height, c.out.width, c.out.height, 4, at);
    // The reduced DCT scale rings a little at hard edges where the full decode averages them, and
    // the chroma planes are averaged where the full decode interpolates them: single pixels on
    // such edges differ by tens of levels, one value in a hundred by up to about twenty, the
    // picture as a whole by about one level (one pixel of shift alone makes that four or more).
    std::vector<double> errors;
    double total = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (i % 4 == 3) continue;
      errors.push_back(std::abs(got.pixels[i] - std::clamp(want[i], 0.0, 255.0)));
      total += errors.back();
    }
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(total / static_cast<double>(errors.size()), 1.5) << c.what;
    EXPECT_LT(errors[errors.size() * 99 / 100], 24.0) << c.what;
    for (std::size_t i = 3; i < got.pixels.size(); i += 4) ASSERT_EQ(got.pixels[i], 255) << c.what;
  }
}

namespace {

std::vector<std::uint8_t> read_jpeg_fixture(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/jpeg/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(CameraFrame, ALiveDecodeThatEndsInAnErrorFailsAndLaterFramesDecodeAsBefore) {
  using camera::jpeg::PreviewFit;
  const auto bad_header = read_jpeg_fixture("two-frame-markers.jpg");
  const auto warning_then_fatal = read_jpeg_fixture("warning-then-fatal.jpg");
  const auto stray = read_jpeg_fixture("stray-bytes-between-scans.jpg");
  ASSERT_FALSE(bad_header.empty());
  ASSERT_FALSE(warning_then_fatal.empty());
  ASSERT_FALSE(stray.empty());
  // Each road of the live decoder: DCT 1/2 then the box filter on the planes; a full-size decode
  // into the kept buffer, then the box filter; DCT 1/2 straight into the frame.
  struct Road {
    const char* what;
    std::vector<std::uint8_t> good;
    std::uint32_t max_w, max_h;      // for the good frame
    std::uint32_t small_w, small_h;  // the same road for the 64 × 48 files
    PreviewFit fit;
  } roads[] = {
      {"planes", photo_test::photo_like_mjpeg(1920, 1080), 640, 480, 20, 15, PreviewFit::ReduceOnly},
      {"kept buffer", photo_test::photo_like_mjpeg(1024, 680), 640, 480, 640, 480, PreviewFit::Always},
      {"into the frame", photo_test::photo_like_mjpeg(1280, 720), 640, 480, 32, 24, PreviewFit::ReduceOnly},
  };
  for (const auto& r : roads) {
    const auto before = camera::jpeg::decode_preview(r.good, r.max_w, r.max_h, r.fit).value();
    // A fatal error after a warning is that error: no frame of unwritten (or an earlier
    // frame's) pixels.
    auto broken = camera::jpeg::decode_preview(warning_then_fatal, r.small_w, r.small_h, r.fit);
    ASSERT_FALSE(broken) << r.what;
    EXPECT_EQ(broken.error().text, "Invalid JPEG file structure: two SOF markers") << r.what;
    // A warning alone gives the picture of the file without its stray bytes.
    auto warned = camera::jpeg::decode_preview(stray, r.small_w, r.small_h, r.fit);
    ASSERT_TRUE(warned) << r.what << ": " << warned.error().text;
    std::vector<std::uint8_t> clean = stray;
    clean.erase(clean.begin() + 323, clean.begin() + 326);
    EXPECT_TRUE(warned->pixels == camera::jpeg::decode_preview(clean, r.small_w, r.small_h, r.fit).value().pixels)
        << r.what;
    // A header with two frame markers, then good frames: decoded as before it, on the same road.
    auto refused = camera::jpeg::decode_preview(bad_header, r.small_w, r.small_h, r.fit);
    ASSERT_FALSE(refused) << r.what;
    EXPECT_EQ(refused.error().text, "Invalid JPEG file structure: two SOF markers") << r.what;
    for (int i = 0; i < 3; ++i) {
      const auto after = camera::jpeg::decode_preview(r.good, r.max_w, r.max_h, r.fit).value();
      EXPECT_TRUE(after.pixels == before.pixels) << r.what << ", frame " << i << " after the bad one";
    }
  }
  // The general decoder says the same of the broken file.
  EXPECT_EQ(camera::jpeg::decode(warning_then_fatal).error().text, "Invalid JPEG file structure: two SOF markers");
}
