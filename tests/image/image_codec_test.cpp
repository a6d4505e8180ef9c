// Decoding, encoding and resampling of RGBA pictures.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/codec.h"
#include "image/resample.h"

namespace {

using image::RgbaImage;

// A picture with distinct colours everywhere and some transparency.
RgbaImage pattern(uint32_t w, uint32_t h, bool alpha) {
  RgbaImage img(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 5);
      p[2] = uint8_t((x ^ y) * 3);
      p[3] = alpha ? uint8_t(255 - (x + y) % 200) : 255;
    }
  return img;
}

std::vector<uint8_t> read_fixture(const char* name, const char* folder = "compose") {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + folder + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ImageCodec, LosslessRoundTripsAndProbe) {
  const RgbaImage src = pattern(37, 23, true);
  auto png = image::encode_png(src);
  ASSERT_TRUE(png) << png.error();
  auto info = image::probe(*png);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, image::Format::Png);
  EXPECT_EQ(info->width, 37u);
  EXPECT_EQ(info->height, 23u);
  auto back = image::decode(*png);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, src);

  // Large pictures are deflated in strips on several threads: still one valid stream.
  const RgbaImage big = pattern(601, 523, true);
  auto strips = image::encode_png(big, {.threads = 4});
  ASSERT_TRUE(strips);
  auto big_back = image::decode(*strips);
  ASSERT_TRUE(big_back) << big_back.error();
  EXPECT_EQ(*big_back, big);

  // The adaptive-filter setting writes the same pixels.
  auto png2 = image::encode_png(src, {.compression_level = 9, .adaptive_filters = true});
  ASSERT_TRUE(png2);
  EXPECT_EQ(*image::decode(*png2), src);

  uint8_t* out = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(src.pixels.data(), 37, 23, 37 * 4, &out);
  ASSERT_GT(n, 0u);
  std::vector<uint8_t> webp(out, out + n);
  WebPFree(out);
  EXPECT_EQ(image::sniff_format(webp), image::Format::Webp);
  auto wb = image::decode(webp);
  ASSERT_TRUE(wb) << wb.error();
  EXPECT_EQ(*wb, src);
}

TEST(ImageCodec, JpegDecodesOpaqueAndCanReduceInTheDctDomain) {
  const RgbaImage src = pattern(1600, 1200, false);
  auto jpg = image::encode_jpeg(src, 90);
  ASSERT_TRUE(jpg) << jpg.error();
  auto full = image::decode(*jpg);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->width, 1600u);
  EXPECT_EQ(full->height, 1200u);
  EXPECT_FALSE(full->has_transparency());

  // Wanted 200 × 150, kept at least twice that: 1/4 gives 400 × 300.
  image::DecodeOptions o;
  o.min_width = 200;
  o.min_height = 150;
  auto reduced = image::decode(*jpg, o);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->width, 400u);
  EXPECT_EQ(reduced->height, 300u);
}

TEST(ImageCodec, JpegEncoderSamplesChromaAsAsked) {
  struct Case {
    image::Chroma chroma;
    int subsampling;
  } cases[] = {
      {image::Chroma::Half420, TJSAMP_420}, {image::Chroma::Half422, TJSAMP_422}, {image::Chroma::Full444, TJSAMP_444}};
  const RgbaImage src = pattern(64, 48, false);
  for (const auto& c : cases) {
    auto jpg = image::encode_jpeg(src, 80, c.chroma);
    ASSERT_TRUE(jpg) << jpg.error();
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, subsampling = -1, colourspace = -1;
    ASSERT_EQ(tjDecompressHeader3(h, jpg->data(), static_cast<unsigned long>(jpg->size()), &w, &ht, &subsampling,
                                  &colourspace),
              0);
    tjDestroy(h);
    EXPECT_EQ(subsampling, c.subsampling);
    EXPECT_EQ(image::decode(*jpg).value().width, 64u);
  }
}

TEST(ImageCodec, RefusesBadInput) {
  const std::vector<uint8_t> junk = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(image::decode(junk).error(), "Unsupported image format");
  auto png = image::encode_png(pattern(64, 64, false));
  ASSERT_TRUE(png);
  std::vector<uint8_t> cut(png->begin(), png->begin() + long(png->size() / 2));
  EXPECT_FALSE(image::decode(cut));  // truncated: an error, not a crash
  auto jpg = image::encode_jpeg(pattern(64, 64, false));
  std::vector<uint8_t> jcut(jpg->begin(), jpg->begin() + 40);
  EXPECT_FALSE(image::decode(jcut));
}

TEST(ImageCodec, DecompressionBombIsRefusedBeforeAllocating) {
  // 74 bytes declaring 100000 × 100000 RGBA (40 GB decoded).
  const auto bomb = read_fixture("bomb-100000x100000.png");
  ASSERT_EQ(bomb.size(), 74u);
  auto info = image::probe(bomb);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 100000u);
  uint64_t largest = 0;
  image::DecodeOptions o;
  o.largest_allocation = &largest;
  auto r = image::decode(bomb, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Image dimensions exceed the decoding limit");
  EXPECT_LT(largest, 1u << 20);  // only libpng's small bookkeeping

  // The limit is a parameter: a 64 × 64 picture needs 16 KiB.
  auto png = image::encode_png(pattern(64, 64, false));
  o.max_bytes = 16383;
  EXPECT_FALSE(image::decode(*png, o));
  o.max_bytes = 16384;
  EXPECT_TRUE(image::decode(*png, o));
}

TEST(ImageCodec, ProgressiveAndCmykJpegs) {
  // A progressive file keeps the whole picture's coefficients while decoding: counted in the bound.
  const auto prog = read_fixture("progressive-64x48.jpg");
  ASSERT_FALSE(prog.empty());
  auto ok = image::decode(prog);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->width, 64u);
  image::DecodeOptions tight;
  tight.max_bytes = 64 * 48 * 4;  // the output alone
  EXPECT_FALSE(image::decode(prog, tight));
  auto baseline = image::encode_jpeg(pattern(64, 48, false));
  EXPECT_TRUE(image::decode(*baseline, tight));

  // CMYK (as editing programs write it, inverted) comes out as RGB.
  auto red = image::decode(read_fixture("cmyk-red-16x16.jpg"));
  ASSERT_TRUE(red) << red.error();
  const uint8_t* p = red->at(8, 8);
  EXPECT_GE(p[0], 240);
  EXPECT_LE(p[1], 15);
  EXPECT_LE(p[2], 15);
  EXPECT_EQ(p[3], 255);
}

TEST(ImageCodec, AJpegDecodeThatEndsInAnErrorFailsWhateverWarningsCameBefore) {
  // 64 × 48 progressive files: stray bytes before the second scan's marker are a warning alone;
  // the same stray bytes followed by a second frame marker are a warning, then a fatal error that
  // stops the decode before a single pixel is written (the library reports both as a warning).
  struct Case {
    const char* file;
    const char* error;  // null: decoded
  } cases[] = {
      {"stray-bytes-between-scans.jpg", nullptr},
      {"warning-then-fatal.jpg", "Invalid JPEG file structure: two SOF markers"},
  };
  for (const auto& c : cases) {
    const auto bytes = read_fixture(c.file, "jpeg");
    ASSERT_FALSE(bytes.empty()) << c.file;
    for (const uint32_t reduce : {0u, 16u}) {
      image::DecodeOptions o;
      o.min_width = o.min_height = reduce;  // full size, and at a reduced DCT scale
      auto got = image::decode(bytes, o);
      if (c.error) {
        ASSERT_FALSE(got) << c.file;
        EXPECT_EQ(got.error(), c.error);
        continue;
      }
      ASSERT_TRUE(got) << c.file << ": " << got.error();
      EXPECT_EQ(got->height * 64, got->width * 48);
      // The picture is the one of the file without its three stray bytes (at 323).
      std::vector<uint8_t> clean = bytes;
      clean.erase(clean.begin() + 323, clean.begin() + 326);
      auto want = image::decode(clean, o);
      ASSERT_TRUE(want) << want.error();
      EXPECT_EQ(*got, *want);
    }
  }
  // A cut-off tail is a warning alone: the library pads the picture, every pixel written.
  const auto whole = image::encode_jpeg(pattern(64, 48, false)).value();
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 2 / 3));
  auto padded = image::decode(cut);
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ(padded->width, 64u);
}

// ---- resampling

TEST(ImageResample, ConstantPicturesStayConstant) {
  struct Case {
    uint32_t sw, sh, dw, dh;
  };
  for (const Case c : {Case{100, 80, 33, 17}, Case{40, 30, 97, 61}, Case{3840, 2160, 800, 450}, Case{5, 5, 1, 1}}) {
    RgbaImage src(c.sw, c.sh, 200, 100, 50, 255);
    const RgbaImage out = image::resize_lanczos3(src, c.dw, c.dh);
    ASSERT_EQ(out.width, c.dw);
    ASSERT_EQ(out.height, c.dh);
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      ASSERT_EQ(out.pixels[i], 200) << c.sw << "->" << c.dw;
      ASSERT_EQ(out.pixels[i + 1], 100);
      ASSERT_EQ(out.pixels[i + 2], 50);
      ASSERT_EQ(out.pixels[i + 3], 255);
    }
  }
}

TEST(ImageResample, RegionEqualsCropOfTheWholeAndThreadsDoNotChangeResults) {
  const RgbaImage src = pattern(640, 360, true);
  const RgbaImage whole = image::resize_lanczos3(src, 300, 200, {.threads = 1});
  const RgbaImage region = image::resize_lanczos3_region(src, 300, 200, 50, 20, 120, 150, {.threads = 4});
  for (uint32_t y = 0; y < 150; ++y)
    ASSERT_EQ(0, std::memcmp(region.row(y), whole.at(50, 20 + y), 120 * 4)) << "row " << y;
  const RgbaImage threaded = image::resize_lanczos3(src, 300, 200, {.threads = 8});
  EXPECT_EQ(threaded, whole);
}

TEST(ImageResample, OpaqueRowsGiveTheSamePixelsAsTheirRgbaCopy) {
  // Packed grey and RGB rows resampled straight to RGBA, against resampling their opaque RGBA copy:
  // down, up, one side only, and the same size (a plain copy).
  struct Case {
    uint32_t sw, sh, dw, dh;
  };
  const RgbaImage picture = pattern(301, 157, false);
  for (const unsigned channels : {1U, 3U}) {
    std::vector<uint8_t> packed;
    RgbaImage copy(picture.width, picture.height);
    for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
      const uint8_t* s = &picture.pixels[i * 4];
      uint8_t* d = &copy.pixels[i * 4];
      for (unsigned c = 0; c < channels; ++c) packed.push_back(s[c]);
      d[0] = s[0];
      d[1] = s[channels == 3 ? 1 : 0];
      d[2] = s[channels == 3 ? 2 : 0];
      d[3] = 255;
    }
    for (const Case c :
         {Case{301, 157, 160, 83}, Case{301, 157, 640, 333}, Case{301, 157, 301, 90}, Case{301, 157, 301, 157}}) {
      for (const unsigned threads : {1U, 4U}) {
        const RgbaImage direct = image::resize_lanczos3_opaque(packed.data(), picture.width, picture.height, channels,
                                                               c.dw, c.dh, {.threads = threads});
        EXPECT_EQ(direct, image::resize_lanczos3(copy, c.dw, c.dh, {.threads = threads}))
            << channels << " channels to " << c.dw << "x" << c.dh << " on " << threads << " threads";
      }
    }
  }
  const uint8_t two[8] = {};
  EXPECT_TRUE(image::resize_lanczos3_opaque(two, 2, 1, 4, 1, 1).empty());  // only grey and RGB rows
}

// The picture's first `channels` channels, packed without gaps (a grey or RGB source).
std::vector<uint8_t> packed_channels(const RgbaImage& picture, unsigned channels) {
  std::vector<uint8_t> packed;
  for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i)
    for (unsigned k = 0; k < channels; ++k) packed.push_back(picture.pixels[i * 4 + k]);
  return packed;
}

TEST(ImageResample, AreaReductionIsTheMeanOfTheAreaEachPixelCovers) {
  // Against the mean over each output pixel's span of the source, the pixels its edges cut weighed
  // by the part inside, worked out in doubles: whole and fractional ratios, rows whose bytes are no
  // multiple of the vector width, grey and RGB. A side that does not shrink is Lanczos' as before.
  struct Case {
    uint32_t sw, sh, dw, dh;
  };
  for (const Case c : {Case{301, 157, 160, 83}, Case{64, 32, 32, 16}, Case{75, 50, 40, 26}, Case{9, 7, 1, 1}}) {
    const RgbaImage picture = pattern(c.sw, c.sh, false);
    for (const unsigned channels : {1U, 3U}) {
      const std::vector<uint8_t> packed = packed_channels(picture, channels);
      const RgbaImage out = image::reduce_area_opaque(packed.data(), c.sw, c.sh, channels, c.dw, c.dh);
      ASSERT_EQ(out.width, c.dw);
      ASSERT_EQ(out.height, c.dh);
      const double rx = double(c.sw) / c.dw, ry = double(c.sh) / c.dh;
      int worst = 0;
      for (uint32_t y = 0; y < c.dh; ++y)
        for (uint32_t x = 0; x < c.dw; ++x)
          for (unsigned k = 0; k < 3; ++k) {
            double sum = 0;
            for (uint32_t sy = 0; sy < c.sh; ++sy) {
              const double wy = std::min((y + 1) * ry, sy + 1.0) - std::max(y * ry, double(sy));
              if (wy <= 0) continue;
              for (uint32_t sx = 0; sx < c.sw; ++sx) {
                const double wx = std::min((x + 1) * rx, sx + 1.0) - std::max(x * rx, double(sx));
                if (wx > 0) sum += wx * wy * packed[(size_t(sy) * c.sw + sx) * channels + (channels == 3 ? k : 0)];
              }
            }
            worst = std::max(worst, std::abs(int(out.at(x, y)[k]) - int(std::lround(sum / (rx * ry)))));
          }
      EXPECT_LE(worst, 1) << channels << " channels, " << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
      for (size_t i = 0; i < size_t(c.dw) * c.dh; ++i) ASSERT_EQ(out.pixels[i * 4 + 3], 255);
    }
  }
  const std::vector<uint8_t> packed = packed_channels(pattern(60, 40, false), 3);
  EXPECT_EQ(image::reduce_area_opaque(packed.data(), 60, 40, 3, 90, 60),
            image::resize_lanczos3_opaque(packed.data(), 60, 40, 3, 90, 60));
}

TEST(ImageResample, DownscaleAveragesAndTransparencyLeavesNoDarkFringe) {
  // 1-pixel black/white stripes halve to mid grey (anti-aliased, not aliased to one stripe).
  RgbaImage stripes(200, 10, 0, 0, 0, 255);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 1; x < 200; x += 2) std::memset(stripes.at(x, y), 255, 3);
  const RgbaImage half = image::resize_lanczos3(stripes, 50, 10);
  EXPECT_NEAR(half.at(25, 5)[0], 128, 3);

  // Opaque red beside fully transparent black: the blended edge stays pure red in colour.
  RgbaImage edge(100, 20, 0, 0, 0, 0);
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 50; ++x) {
      uint8_t* p = edge.at(x, y);
      p[0] = 255;
      p[3] = 255;
    }
  const RgbaImage small = image::resize_lanczos3(edge, 30, 6);
  for (uint32_t x = 0; x < 30; ++x) {
    const uint8_t* p = small.at(x, 3);
    if (p[3] > 8) {
      EXPECT_GE(p[0], 245) << "x=" << x;
      EXPECT_LE(p[1], 4);
    }
  }
}

}  // namespace
