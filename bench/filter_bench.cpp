// Filter engine speed: "vintage" (sepia, saturate, contrast, brightness) on an 1800 × 1200 Result,
// the pixel pass alone and the whole preview path (PNG decode, Filter, PNG encode). The comparison
// with ImageMagick's -color-matrix, both as whole processes, is bench/compare's (bench/README.md).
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

}  // namespace
