// Filter engine speed: "vintage" (sepia, saturate, contrast, brightness) on an 1800 × 1200 Result,
// the pixel pass alone and the whole preview path (PNG decode, Filter, PNG encode), beside
// ImageMagick running the same chain as four -color-matrix steps on the same PNG.
//
//   build/bench/boothdesk_bench --benchmark_filter=Filter
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "effects/effects_settings.h"
#include "effects/result_editor.h"
#include "image/codec.h"
#include "peer_run.h"
#include "platform/process.h"

namespace {

constexpr std::uint32_t kW = 1800, kH = 1200;

// A photo-like picture: smooth gradients with some texture, so PNG and the colour maths see
// varied values.
image::RgbaImage sample() {
  image::RgbaImage img(kW, kH);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      auto* p = img.at(x, y);
      p[0] = std::uint8_t((x * 255) / kW);
      p[1] = std::uint8_t((y * 255) / kH);
      p[2] = std::uint8_t(((x ^ y) * 7) & 255);
      p[3] = 255;
    }
  return img;
}

struct Fixture {
  image::RgbaImage picture = sample();
  std::vector<std::uint8_t> png = image::encode_png(picture).value();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "boothdesk-filter-bench";
  Fixture() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
};
Fixture& fixture() {
  static Fixture f;
  return f;
}

double g_pixel_s = 0, g_whole_s = 0;

void BM_FilterPixelPassVintage(benchmark::State& state) {
  Fixture& f = fixture();
  const auto ops = result_editor::filter_ops(live_view::default_effects_settings(), "vintage").value();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    image::RgbaImage img = f.picture;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    result_editor::apply_filter_ops(img, ops);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(img.pixels.data());
  }
  g_pixel_s = total / double(state.iterations());
  state.counters["MP/s"] = double(kW) * kH / 1e6 / g_pixel_s;
}
BENCHMARK(BM_FilterPixelPassVintage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterPreviewWholeVintage(benchmark::State& state) {
  Fixture& f = fixture();
  const auto settings = live_view::default_effects_settings();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto out = result_editor::apply_filter_preview(f.png, "vintage", settings);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  g_whole_s = total / double(state.iterations());
  state.counters["MP/s"] = double(kW) * kH / 1e6 / g_whole_s;
}
BENCHMARK(BM_FilterPreviewWholeVintage)->Unit(benchmark::kMillisecond)->UseRealTime();

// One -color-matrix step as a 6 × 6 matrix (R, G, B, K, A rows and an offset column).
std::string colour_matrix(const double m[9], double offset) {
  return fmt::format("{} {} {} 0 0 {}  {} {} {} 0 0 {}  {} {} {} 0 0 {}  0 0 0 1 0 0  0 0 0 0 1 0  0 0 0 0 0 1", m[0],
                     m[1], m[2], offset, m[3], m[4], m[5], offset, m[6], m[7], m[8], offset);
}

std::vector<std::string> magick_vintage(const std::string& out) {
  Fixture& f = fixture();
  const double a = 0.38;
  const double sepia[9] = {a * 0.393 + 1 - a, a * 0.769, a * 0.189, a * 0.349,        a * 0.686 + 1 - a,
                           a * 0.168,         a * 0.272, a * 0.534, a * 0.131 + 1 - a};
  const double s = 0.88, lr = 0.2126 * (1 - s), lg = 0.7152 * (1 - s), lb = 0.0722 * (1 - s);
  const double saturate[9] = {lr + s, lg, lb, lr, lg + s, lb, lr, lg, lb + s};
  const double c = 0.94, contrast[9] = {c, 0, 0, 0, c, 0, 0, 0, c};
  const double b = 1.04, brightness[9] = {b, 0, 0, 0, b, 0, 0, 0, b};
  return {"/usr/bin/convert",
          (f.dir / "in.png").string(),
          "-color-matrix",
          colour_matrix(sepia, 0),
          "-color-matrix",
          colour_matrix(saturate, 0),
          "-color-matrix",
          colour_matrix(contrast, 0.5 * (1 - c)),
          "-color-matrix",
          colour_matrix(brightness, 0),
          out};
}

// Arg 0: write PNG (the same work as the whole preview); 1: discard the picture ("null:").
void BM_ImageMagickVintage(benchmark::State& state) {
  if (!platform::program_available("/usr/bin/convert")) {
    state.SkipWithError("ImageMagick not installed");
    return;
  }
  const bool png_out = state.range(0) != 0;
  const auto args = magick_vintage(png_out ? (fixture().dir / "magick-out.png").string() : "null:");
  const auto mean = bench_peer::mean_run_seconds(state, args);
  if (!mean) return;
  const double theirs = *mean;
  state.counters["MP/s"] = double(kW) * kH / 1e6 / theirs;
  if (g_pixel_s > 0) state.counters["x_slower_than_pixel_pass"] = theirs / g_pixel_s;
  if (g_whole_s > 0) state.counters["x_slower_than_whole_preview"] = theirs / g_whole_s;
}
BENCHMARK(BM_ImageMagickVintage)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"png_out"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
