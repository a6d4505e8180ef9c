// Clip encoder speed in process: our GIF writer on 70 raw 640 × 480 RGBA frames and encode_mp4 on
// 150 NV12 frames of 640 × 480 (5 s at 30 fps). The comparisons with FFmpeg's command-line tool,
// both sides as whole processes on photo-like frames, are bench/compare's (bench/README.md).
//
//   build/bench/boothdesk_bench --benchmark_filter=Animated
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clips/clip_encoders.h"

namespace {

namespace fs = std::filesystem;
using image::RgbaImage;

// The GIF header, the NV12 conversion and the MP4 encoder all take this one size, so changing it
// here changes both benchmarks.
constexpr std::uint32_t kW = 640, kH = 480;
double g_gif_s = 0, g_mp4_s = 0;

// A moving gradient with a bright square: every frame differs from the last.
std::vector<RgbaImage> frames(int n) {
  std::vector<RgbaImage> out;
  for (int k = 0; k < n; ++k) {
    RgbaImage img(kW, kH, 0, 0, 0, 255);
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = 0; x < kW; ++x) {
        std::uint8_t* p = img.at(x, y);
        // The casts keep the low eight bits, so the gradients wrap instead of clamping: at x = 300
        // in frame 0, red is 300 - 256 = 44. The k terms shift each channel from frame to frame
        // outside the square.
        p[0] = static_cast<std::uint8_t>(x + 3 * k);
        p[1] = static_cast<std::uint8_t>(y * 2 + k);
        p[2] = static_cast<std::uint8_t>((x ^ y) + 5 * k);
        // The left edge moves 6 pixels a frame: frame 0 paints columns 10 to 110, frame 2 columns
        // 22 to 122, both in rows 100 to 199.
        const bool square =
            x >= std::uint32_t(10 + 6 * k) % kW && x < std::uint32_t(110 + 6 * k) % kW + 1 && y >= 100 && y < 200;
        if (square) p[0] = p[1] = p[2] = 250;
      }
    out.push_back(std::move(img));
  }
  return out;
}

fs::path work_dir() {
  fs::path d = fs::temp_directory_path() / "boothdesk-animated-bench";
  fs::create_directories(d);
  return d;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The input is made before the loop, so no timing includes it. Two clocks run: total spans
// creating the file to the flush, while the library's own figure for an iteration also takes in
// removing the old file.
void BM_AnimatedGifWriter70Frames(benchmark::State& state) {
  const auto input = frames(70);
  const fs::path out = work_dir() / "ours.gif";
  double total = 0;
  for (auto _ : state) {
    fs::remove(out);
    auto t0 = std::chrono::steady_clock::now();
    auto w = animated::BufferedWriter::create_new(out);
    if (!w || !animated::write_gif_header(*w, kW, kH)) state.SkipWithError("header");
    for (const auto& f : input)
      if (!animated::write_gif_frame(*w, f, 7)) state.SkipWithError("frame");
    // The trailer ends the GIF stream, so it must follow the last frame. Flushing before the clock
    // is read charges the bytes still buffered to the writer.
    if (!w->write_byte(animated::kGifTrailer) || !w->flush()) state.SkipWithError("flush");
    total += seconds_since(t0);
  }
  g_gif_s = total / double(state.iterations());
  state.counters["bytes"] = double(fs::file_size(out));
}

std::vector<std::vector<std::uint8_t>> nv12_frames(int n) {
  std::vector<std::vector<std::uint8_t>> out;
  // The temporary from frames(n) lives until the loop ends, so the RGBA frames, about 184 MB for
  // 150, stay in memory beside the converted ones.
  for (const auto& f : frames(n)) out.push_back(animated::rgba_to_yuv420(f, kW, kH));
  return out;
}

void BM_AnimatedEncodeMp4_150Frames(benchmark::State& state) {
  const auto input = nv12_frames(150);
  const fs::path out = work_dir() / "ours.mp4";
  double total = 0;
  for (auto _ : state) {
    fs::remove(out);
    std::vector<animated::Mp4Frame> list;
    // The encoder is handed the list by move, so each iteration builds a new one, before t0 to
    // keep that work out of total.
    for (std::size_t i = 0; i < input.size(); ++i) list.push_back(animated::frame_at(i, 30, input[i]));
    auto t0 = std::chrono::steady_clock::now();
    if (!animated::encode_mp4(out, kW, kH, 30, 150, std::move(list))) state.SkipWithError("encode");
    total += seconds_since(t0);
  }
  g_mp4_s = total / double(state.iterations());
  state.counters["bytes"] = double(fs::file_size(out));
}

}  // namespace

BENCHMARK(BM_AnimatedGifWriter70Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnimatedEncodeMp4_150Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
