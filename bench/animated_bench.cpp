// Clip encoder speed beside FFmpeg's command-line tool on the same raw frames:
//   - our GIF writer on 70 raw 640 × 480 RGBA frames against ffmpeg's palettegen + paletteuse;
//   - encode_mp4 on 150 NV12 frames of 640 × 480 (5 s at 30 fps) against ffmpeg -f rawvideo
//     -pix_fmt nv12 … -c:v libx264 with the same preset, bitrate and rate.
// The peers run after ours: the GIF peer reports "peer_over_ours", the MP4 peer "ours_over_peer".
//
//   build/bench/boothdesk_bench --benchmark_filter=Animated
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clips/clip_encoders.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using image::RgbaImage;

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
        p[0] = static_cast<std::uint8_t>(x + 3 * k);
        p[1] = static_cast<std::uint8_t>(y * 2 + k);
        p[2] = static_cast<std::uint8_t>((x ^ y) + 5 * k);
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
    if (!w->write_byte(animated::kGifTrailer) || !w->flush()) state.SkipWithError("flush");
    total += seconds_since(t0);
  }
  g_gif_s = total / double(state.iterations());
  state.counters["bytes"] = double(fs::file_size(out));
}

void BM_AnimatedGifFfmpegPalette70Frames(benchmark::State& state) {
  const auto input = frames(70);
  const fs::path raw = work_dir() / "frames.rgba", out = work_dir() / "peer.gif";
  {
    std::ofstream f(raw, std::ios::binary);
    for (const auto& img : input)
      f.write(reinterpret_cast<const char*>(img.pixels.data()), std::streamsize(img.byte_size()));
  }
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = platform::run_process(
        {"ffmpeg", "-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "640x480", "-r", "14", "-i",
         raw.string(), "-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse", out.string()},
        {.timeout = std::chrono::minutes(5)});
    total += seconds_since(t0);
    if (!r || r->exit_code != 0) state.SkipWithError("ffmpeg failed");
  }
  const double peer = total / double(state.iterations());
  if (g_gif_s > 0) state.counters["peer_over_ours"] = peer / g_gif_s;
}

std::vector<std::vector<std::uint8_t>> nv12_frames(int n) {
  std::vector<std::vector<std::uint8_t>> out;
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
    for (std::size_t i = 0; i < input.size(); ++i) list.push_back(animated::frame_at(i, 30, input[i]));
    auto t0 = std::chrono::steady_clock::now();
    if (!animated::encode_mp4(out, kW, kH, 30, 150, std::move(list))) state.SkipWithError("encode");
    total += seconds_since(t0);
  }
  g_mp4_s = total / double(state.iterations());
  state.counters["bytes"] = double(fs::file_size(out));
}

void BM_AnimatedMp4FfmpegX264_150Frames(benchmark::State& state) {
  const auto input = nv12_frames(150);
  const fs::path raw = work_dir() / "frames.nv12", out = work_dir() / "peer.mp4";
  {
    std::ofstream f(raw, std::ios::binary);
    for (const auto& img : input) f.write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
  }
  const std::string bitrate = std::to_string(animated::mp4_bitrate(kW, kH, 30));
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = platform::run_process({"ffmpeg",
                                    "-y",
                                    "-v",
                                    "error",
                                    "-f",
                                    "rawvideo",
                                    "-pix_fmt",
                                    "nv12",
                                    "-s",
                                    "640x480",
                                    "-r",
                                    "30",
                                    "-i",
                                    raw.string(),
                                    "-an",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    animated::kX264Preset,
                                    "-b:v",
                                    bitrate,
                                    "-movflags",
                                    "+faststart",
                                    out.string()},
                                   {.timeout = std::chrono::minutes(5)});
    total += seconds_since(t0);
    if (!r || r->exit_code != 0) state.SkipWithError("ffmpeg failed");
  }
  const double peer = total / double(state.iterations());
  if (g_mp4_s > 0) state.counters["ours_over_peer"] = g_mp4_s / peer;
}

}  // namespace

BENCHMARK(BM_AnimatedGifWriter70Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnimatedGifFfmpegPalette70Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnimatedEncodeMp4_150Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AnimatedMp4FfmpegX264_150Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
