// The clip encoders read back by other programs: MP4 files by ffprobe and FFmpeg's decoder, GIF
// files by giflib.
#include "clips/clip_encoders.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "clip_read_back.h"
#include "platform/process.h"
#include "results/video_preview.h"
#include "test_support.h"

namespace {

using animated::Mp4Frame;
using image::RgbaImage;
namespace fs = std::filesystem;

using clip_read_back::GifPtr;
using clip_read_back::read_all;
using clip_read_back::slurp;

// ---- RGBA to NV12 ----

TEST(ClipNv12, ConvertsPremultipliedColoursAndClampsTheSource) {
  // A fully transparent pixel is black: Y 16, U 128, V 128.
  RgbaImage clear(2, 2, 255, 255, 255, 0);
  EXPECT_EQ(animated::rgba_to_yuv420(clear, 2, 2), (std::vector<std::uint8_t>{16, 16, 16, 16, 128, 128}));
  RgbaImage white(2, 2, 255, 255, 255, 255);
  EXPECT_EQ(animated::rgba_to_yuv420(white, 2, 2), (std::vector<std::uint8_t>{235, 235, 235, 235, 128, 128}));
  // Half-transparent red: 255 × 128 / 255 = 128 before the matrix.
  RgbaImage red(2, 2, 255, 0, 0, 128);
  auto nv12 = animated::rgba_to_yuv420(red, 2, 2);
  EXPECT_EQ(nv12[0], ((66 * 128 + 128) >> 8) + 16);
  EXPECT_EQ(nv12[4], ((-38 * 128 + 128) >> 8) + 128);  // arithmetic shift of a negative sum
  EXPECT_EQ(nv12[5], ((112 * 128 + 128) >> 8) + 128);

  // 639 × 479 into 640 × 480 repeats the last column and the last row.
  RgbaImage odd(639, 479, 0, 0, 0, 255);
  for (std::uint32_t y = 0; y < 479; ++y) *odd.at(638, y) = 255;    // last column red
  for (std::uint32_t x = 0; x < 639; ++x) odd.at(x, 478)[1] = 255;  // last row green
  auto big = animated::rgba_to_yuv420(odd, 640, 480);
  ASSERT_EQ(big.size(), 640u * 480 * 3 / 2);
  auto y_at = [&](std::uint32_t x, std::uint32_t y) { return big[std::size_t(y) * 640 + x]; };
  EXPECT_EQ(y_at(639, 10), y_at(638, 10));
  EXPECT_NE(y_at(637, 10), y_at(638, 10));
  EXPECT_EQ(y_at(10, 479), y_at(10, 478));
  EXPECT_EQ(y_at(639, 479), y_at(638, 478));
}

// ---- MP4 ----

TEST(ClipMp4, BitrateDurationAndSampleTiming) {
  struct Case {
    std::uint32_t w, h, fps, bitrate;
  };
  for (Case c : {Case{640, 480, 30, 2'304'000}, Case{320, 240, 24, 460'800}, Case{128, 128, 24, 250'000},
                 Case{1280, 720, 60, 4'000'000}})
    EXPECT_EQ(animated::mp4_bitrate(c.w, c.h, c.fps), c.bitrate) << c.w << "x" << c.h << "@" << c.fps;
  EXPECT_EQ(animated::mp4_duration_100ns(150, 30), 50'000'000u);

  std::vector<std::uint64_t> one{0};
  auto samples = animated::mp4_samples(one, 150, 30);
  ASSERT_EQ(samples.size(), 150u);
  EXPECT_EQ(samples[1].time, 333'333u);
  EXPECT_EQ(samples[1].duration, 333'333u);
  EXPECT_EQ(samples[2].time, 666'666u);
  EXPECT_EQ(samples[2].duration, 333'334u);
  for (const auto& s : samples) EXPECT_EQ(s.frame, 0u);  // a single frame shows in every sample

  // Frames at 0, 0.1 s and 0.25 s at 10 samples a second: a frame shows from its own time on, the
  // one before it until then, and none is skipped backwards.
  std::vector<std::uint64_t> times{0, 1'000'000, 2'500'000};
  std::vector<std::size_t> shown;
  for (const auto& s : animated::mp4_samples(times, 5, 10)) shown.push_back(s.frame);
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 1, 2, 2}));
}

TEST(ClipMp4, AnExistingOutputFailsBeforeEncodingAndStaysAsItWas) {
  test_support::TempDir dir;
  fs::path out = dir.path() / "clip.mp4";
  { std::ofstream(out) << "keep"; }
  std::vector<Mp4Frame> frames{animated::frame_at(0, 30, std::vector<std::uint8_t>(4 * 4 * 3 / 2, 16))};
  auto r = animated::encode_mp4(out, 4, 4, 30, 1, std::move(frames));
  ASSERT_FALSE(r);
  EXPECT_EQ(read_all(out), "keep");
}

// Solid NV12 frames of a grey level.
std::vector<std::uint8_t> grey_nv12(std::uint32_t w, std::uint32_t h, std::uint8_t y) {
  std::vector<std::uint8_t> f(std::size_t(w) * h * 3 / 2, 128);
  std::fill_n(f.begin(), std::size_t(w) * h, y);
  return f;
}

TEST(ClipMp4, FfprobeReadsH264At30FramesASecondFor5SecondsWithoutAudio) {
  test_support::TempDir dir;
  fs::path out = dir.path() / "clip.mp4";
  // Three frames at 0 s, 2 s and 4 s, shown over 150 samples.
  std::vector<Mp4Frame> frames;
  for (std::uint64_t i = 0; i < 3; ++i)
    frames.push_back(animated::frame_at(i * 60, 30, grey_nv12(640, 480, static_cast<std::uint8_t>(40 + 80 * i))));
  ASSERT_TRUE(animated::encode_mp4(out, 640, 480, 30, 150, std::move(frames)));

  auto probe = platform::run_process(
      {"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json", out.string()});
  ASSERT_TRUE(probe) << probe.error().text;
  ASSERT_EQ(probe->exit_code, 0) << probe->stderr_data;
  auto info = nlohmann::json::parse(probe->stdout_data);
  ASSERT_EQ(info["streams"].size(), 1u);  // no audio stream
  const auto& v = info["streams"][0];
  EXPECT_EQ(v["codec_type"], "video");
  EXPECT_EQ(v["codec_name"], "h264");
  EXPECT_EQ(v["width"], 640);
  EXPECT_EQ(v["height"], 480);
  EXPECT_EQ(v["r_frame_rate"], "30/1");
  EXPECT_EQ(v["nb_read_frames"], "150");
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 5.0, 0.0005);
  // The encoder's rate settings travel in the stream: the table's 2,304 kbit/s.
  EXPECT_NE(read_all(out).find("bitrate=2304 "), std::string::npos);

  // Decoded back, the samples show the frame whose time they reached.
  auto reader = video_preview::open_video_reader(out);
  ASSERT_TRUE(reader) << reader.error().text;
  std::vector<int> luma;
  for (;;) {
    auto f = video_preview::read_video_frame(*reader);
    ASSERT_TRUE(f) << f.error().text;
    if (!*f) break;
    luma.push_back((**f).rgba[(240 * 640 + 320) * 4]);
  }
  ASSERT_EQ(luma.size(), 150u);
  // Y 40, 120, 200 in video range are about 28, 121, 214 in full-range RGB.
  for (auto [index, expected] : {std::pair{0, 28}, {59, 28}, {60, 121}, {119, 121}, {120, 214}, {149, 214}})
    EXPECT_NEAR(luma[index], expected, 6) << "sample " << index;
}

// Frames at a camera's uneven times go to the encoder as they arrive; decoded back, every sample
// shows the frame the sample rule picks over the same times, and no sample is encoded past the
// limit the caller gives (the clip's least length), so that a shorter clip cannot be asked for.
TEST(ClipMp4, StreamedFramesShowWhatTheSampleRulePicks) {
  test_support::TempDir dir;
  const std::vector<std::uint64_t> times = {500'000, 1'900'000, 2'000'000, 6'100'000, 9'999'999};  // 100 ns
  const std::vector<std::uint8_t> levels = {30, 70, 110, 150, 190};
  struct Case {
    const char* what;
    std::uint64_t limit, written, samples;
    bool finishes;
  };
  const Case cases[] = {
      {"every sample before the last frame's time", 12, 10, 12, true},
      {"held back by the limit", 3, 3, 3, true},
      {"a clip shorter than what was encoded", 3, 3, 2, false},
  };
  for (const auto& c : cases) {
    const fs::path out = dir.path() / (std::string(c.what) + ".mp4");
    auto writer = animated::Mp4Writer::create(out, 64, 64, 10);
    ASSERT_TRUE(writer) << writer.error().text;
    for (std::size_t k = 0; k < times.size(); ++k)
      ASSERT_TRUE(writer->add_frame(times[k], grey_nv12(64, 64, levels[k]), c.limit)) << c.what;
    EXPECT_EQ(writer->samples_written(), c.written) << c.what;
    auto finished = writer->finish(c.samples);
    ASSERT_EQ(bool(finished), c.finishes) << c.what;
    if (!c.finishes) {
      EXPECT_EQ(finished.error().text, "MP4 clip has more samples than its length");
      continue;
    }
    auto reader = video_preview::open_video_reader(out);
    ASSERT_TRUE(reader) << reader.error().text;
    std::vector<int> luma;
    for (;;) {
      auto f = video_preview::read_video_frame(*reader);
      ASSERT_TRUE(f) << f.error().text;
      if (!*f) break;
      luma.push_back((**f).rgba[(32 * 64 + 32) * 4]);
    }
    const auto samples = animated::mp4_samples(times, c.samples, 10);
    ASSERT_EQ(luma.size(), samples.size()) << c.what;
    for (std::size_t i = 0; i < samples.size(); ++i)  // video-range Y to full-range RGB
      EXPECT_NEAR(luma[i], (levels[samples[i].frame] - 16) * 255 / 219, 6) << c.what << ", sample " << i;
  }
  // A frame of another size is refused; a writer given no frame cannot finish.
  auto writer = animated::Mp4Writer::create(dir.path() / "empty.mp4", 64, 64, 10);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(writer->add_frame(0, grey_nv12(32, 32, 50), 10));
  EXPECT_EQ(writer->finish(1).error().text, "MP4 clip has no frames");
}

// ---- GIF ----

RgbaImage pattern(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  RgbaImage img(w, h, 0, 0, 0, 255);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7 + seed);
      p[1] = static_cast<std::uint8_t>(y * 11 + seed * 3);
      p[2] = static_cast<std::uint8_t>((x + y) * 5);
      p[3] = static_cast<std::uint8_t>(x * 3);  // alpha is ignored
    }
  return img;
}

TEST(ClipGif, GiflibReadsPaletteLoopDelaysAndPixelIndexes) {
  test_support::TempDir dir;
  fs::path out = dir.path() / "clip.gif";
  std::vector<RgbaImage> frames{pattern(37, 23, 1), pattern(37, 23, 90), pattern(5, 4, 200)};
  {
    auto w = animated::BufferedWriter::create_new(out);
    ASSERT_TRUE(w);
    ASSERT_TRUE(animated::write_gif_header(*w, 37, 23));
    std::uint16_t delay = 75;
    for (const auto& f : frames) ASSERT_TRUE(animated::write_gif_frame(*w, f, delay++));
    ASSERT_TRUE(w->write_byte(animated::kGifTrailer));
    ASSERT_TRUE(w->flush());
  }
  EXPECT_FALSE(animated::BufferedWriter::create_new(out));  // never over an existing file

  GifPtr g = slurp(out);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->SWidth, 37);
  EXPECT_EQ(g->SHeight, 23);
  ASSERT_NE(g->SColorMap, nullptr);
  ASSERT_EQ(g->SColorMap->ColorCount, 256);
  const std::uint8_t levels[8] = {0, 36, 72, 109, 145, 182, 218, 255};
  for (int i = 0; i < 256; ++i) {
    const GifColorType& c = g->SColorMap->Colors[i];
    ASSERT_EQ(c.Red, levels[i >> 5]) << i;
    ASSERT_EQ(c.Green, levels[(i >> 2) & 7]) << i;
    ASSERT_EQ(c.Blue, (i & 3) * 85) << i;
  }
  ASSERT_EQ(g->ImageCount, 3);
  // The endless loop, read with the first image's extensions.
  const SavedImage& first = g->SavedImages[0];
  ASSERT_GE(first.ExtensionBlockCount, 3);
  EXPECT_EQ(first.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
  EXPECT_EQ(std::vector<std::uint8_t>(first.ExtensionBlocks[1].Bytes, first.ExtensionBlocks[1].Bytes + 3),
            (std::vector<std::uint8_t>{1, 0, 0}));

  for (int k = 0; k < 3; ++k) {
    const SavedImage& s = g->SavedImages[k];
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(g.get(), k, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 75 + k);
    EXPECT_EQ(gcb.DisposalMode, DISPOSAL_UNSPECIFIED);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(s.ImageDesc.Left, 0);
    EXPECT_EQ(s.ImageDesc.Top, 0);
    ASSERT_EQ(s.ImageDesc.Width, static_cast<int>(frames[k].width));
    ASSERT_EQ(s.ImageDesc.Height, static_cast<int>(frames[k].height));
    EXPECT_EQ(s.ImageDesc.ColorMap, nullptr);
    EXPECT_FALSE(s.ImageDesc.Interlace);
    for (std::uint32_t y = 0; y < frames[k].height; ++y)
      for (std::uint32_t x = 0; x < frames[k].width; ++x) {
        const std::uint8_t* p = frames[k].at(x, y);
        ASSERT_EQ(s.RasterBits[y * frames[k].width + x], animated::gif_palette_index(p[0], p[1], p[2]))
            << "frame " << k << " at " << x << "," << y;
      }
  }
}

TEST(ClipGif, PaletteIndexesOfKnownColours) {
  EXPECT_EQ(animated::gif_palette_index(255, 0, 0), 0xE0);
  EXPECT_EQ(animated::gif_palette_colour(0xE0), (animated::PaletteColour{255, 0, 0}));
  EXPECT_EQ(animated::gif_palette_index(200, 100, 50), 0xCC);
  EXPECT_EQ(animated::gif_palette_colour(0xCC), (animated::PaletteColour{218, 109, 0}));
}

// 9-bit codes packed least-significant bit first, for the expected streams below.
std::vector<std::uint8_t> pack9(const std::vector<std::uint32_t>& codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0, n = 0;
  for (auto c : codes) {
    acc |= c << n;
    n += 9;
    for (; n >= 8; n -= 8, acc >>= 8) out.push_back(static_cast<std::uint8_t>(acc));
  }
  if (n) out.push_back(static_cast<std::uint8_t>(acc));
  return out;
}

TEST(ClipGif, CodeStreamsOfOneAnd241Pixels) {
  // One red pixel: codes 256, E0, 257 = 27 bits in one sub-block of 4 bytes.
  EXPECT_EQ(animated::gif_image_data(RgbaImage(1, 1, 255, 0, 0, 255)),
            (std::vector<std::uint8_t>{0x08, 0x04, 0x00, 0xC1, 0x05, 0x04, 0x00}));

  // 241 pixels: clear codes before pixels 0 and 240; 244 codes = 275 bytes in blocks of 255 and 20.
  RgbaImage row(241, 1, 0, 0, 0, 255);
  std::vector<std::uint32_t> codes{256};
  for (std::uint32_t x = 0; x < 241; ++x) {
    std::uint8_t* p = row.at(x, 0);
    p[0] = static_cast<std::uint8_t>(x * 32);
    p[1] = static_cast<std::uint8_t>(x * 8);
    p[2] = static_cast<std::uint8_t>(x * 64);
    if (x == 240) codes.push_back(256);
    codes.push_back(animated::gif_palette_index(p[0], p[1], p[2]));
  }
  codes.push_back(257);
  std::vector<std::uint8_t> stream = pack9(codes);
  ASSERT_EQ(stream.size(), 275u);
  std::vector<std::uint8_t> expected{0x08, 255};
  expected.insert(expected.end(), stream.begin(), stream.begin() + 255);
  expected.push_back(20);
  expected.insert(expected.end(), stream.begin() + 255, stream.end());
  expected.push_back(0x00);
  EXPECT_EQ(animated::gif_image_data(row), expected);
}

TEST(ClipGif, FitByEdgesCropsOrExtends) {
  RgbaImage src = pattern(4, 3, 5);
  RgbaImage bigger = animated::fit_by_edges(src, 6, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(bigger.at(5, 3), bigger.at(5, 3) + 4),
            std::vector<std::uint8_t>(src.at(3, 2), src.at(3, 2) + 4));
  EXPECT_EQ(std::vector<std::uint8_t>(bigger.at(1, 1), bigger.at(1, 1) + 4),
            std::vector<std::uint8_t>(src.at(1, 1), src.at(1, 1) + 4));
  RgbaImage smaller = animated::fit_by_edges(src, 2, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(smaller.at(1, 1), smaller.at(1, 1) + 4),
            std::vector<std::uint8_t>(src.at(1, 1), src.at(1, 1) + 4));
}

}  // namespace
