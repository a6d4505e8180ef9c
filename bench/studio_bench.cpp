// The tethered studio's hot paths in process (their comparisons with dcraw_emu and ImageMagick, both
// sides as whole processes, are bench/compare's, bench/README.md):
// - a 24 MP DNG preview (the camera's embedded 1600 × 1066 JPEG);
// - the tone chain on 24 MP (sliders, curve, colour mixer, two masks) on one thread;
// - a 64 MP brush at its limits (512 points, radius 0.15) on one thread and on all cores; its bytes
//   must be those of the plain per-point loop (the run stops with an error if not).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "../tests/photo_test_support.h"
#include "../tests/studio/brush_reference.h"
#include "../tests/studio/dng_writer.h"
#include "studio/previews.h"
#include "studio/tone_render.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_store;

// The folder is made on the first call and shared by later ones; the process id in its name keeps
// two runs at once apart.
fs::path bench_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("boothdesk-studio-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      // The path is built again because the handler is registered before dir is fully constructed,
      // so at exit dir is destroyed first. The error_code overload keeps a failed removal from
      // throwing out of the exit handler.
      fs::remove_all(fs::temp_directory_path() / ("boothdesk-studio-bench-" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  return dir;
}

// Written on the first call only, which the benchmark makes before its loop, so writing the file
// is never timed.
const fs::path& dng_24mp() {
  static const fs::path p = [] {
    fs::path f = bench_dir() / "IMG_24MP.dng";
    studio_test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.preview_width = 1600;
    spec.preview_height = 1066;
    studio_test::write_dng(f, spec);
    return f;
  }();
  return p;
}

const image::RgbaImage& photo_24mp() {
  static const image::RgbaImage img = photo_test::photo_like(6000, 4000);
  return img;
}

void BM_StudioDngPreview24MP(benchmark::State& state) {
  const fs::path& f = dng_24mp();
  for (auto _ : state) {
    auto p = load_preview_image(f);
    // A failed load, an image flagged embedded or a width other than the 1600 set in dng_24mp
    // stops the run, so another path's time is not reported as this one's. SkipWithError does not
    // leave the loop by itself, hence the break.
    if (!p || p->embedded || p->image.width != 1600) {
      state.SkipWithError("the preview did not come from the RAW decoder");
      break;
    }
    benchmark::DoNotOptimize(p->image.pixels.data());
  }
}
// Wall-clock time is measured, so reading the file and work on other threads count too.
BENCHMARK(BM_StudioDngPreview24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

ToneRecipe chain_recipe() {
  ToneRecipe r;
  r.exposure = 0.4f;
  r.contrast = 25;
  r.saturation = 15;
  r.highlights = -30;
  r.shadows = 35;
  r.whites = 10;
  r.blacks = -10;
  r.temperature = 12;
  r.tint = -5;
  r.tone_curve = {22, 52, 80};
  r.color_mixer[0] = {10, 20, -5};
  r.color_mixer[3] = {-15, 30, 10};
  r.color_mixer[5] = {20, -25, 5};
  ExposureMask sky;
  sky.enabled = true;
  sky.y = 0.3f;
  sky.angle = -90;
  sky.size = 0.6f;
  sky.exposure = -0.7f;
  sky.highlights = -40;
  ExposureMask face;
  face.enabled = true;
  face.x = 0.55f;
  face.y = 0.45f;
  face.size = 0.35f;
  face.feather = 0.7f;
  face.exposure = 0.5f;
  face.saturation = -10;
  r.linear_masks = {sky};
  r.radial_masks = {face};
  return r;
}

void BM_StudioToneChain24MP_OneThread(benchmark::State& state) {
  const ToneRecipe r = chain_recipe();
  const image::RgbaImage& src = photo_24mp();
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs a fresh copy because the render consumes its image; copying 96 MB (6000 ×
    // 4000 × 4) stays outside the timing.
    image::RgbaImage img = src;
    state.ResumeTiming();
    img = render_tone_recipe(r, std::move(img));
    benchmark::DoNotOptimize(img.pixels.data());
  }
}
BENCHMARK(BM_StudioToneChain24MP_OneThread)->Unit(benchmark::kMillisecond)->MinTime(3);

// ---- the brush at its limits on 64 MP

ToneRecipe brush_recipe() {
  ToneRecipe r;
  // The fixed seed matters: the benchmark and literal_brush_result each build this recipe, and
  // their bytes can match only if both get the same 512 points.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(0, 1);
  for (int i = 0; i < 512; ++i) r.brush.points.push_back({pos(rng), pos(rng)});
  r.brush.radius = 0.15f;
  r.brush.exposure = 0.8f;
  r.brush.shadows = 30;
  return r;
}

const image::RgbaImage& photo_64mp() {
  static const image::RgbaImage img = photo_test::photo_like(8000, 8000);
  return img;
}

// The brush-only recipe as the plain loops compute it: every point measures every cell of its square,
// then one pass over the pixels with the power formula for each channel.
image::RgbaImage literal_brush_render(const ToneRecipe& r, image::RgbaImage img) {
  const std::uint32_t w = img.width, h = img.height;
  const BrushMask& b = r.brush;
  const std::vector<std::uint8_t> map = literal_coverage(b, w, h);
  float dec[256];
  // sRGB byte to linear light: byte 10 (0.0392) takes the straight part and gives about 0.00304,
  // byte 11 (0.0431) already takes the power part.
  for (int i = 0; i < 256; ++i) {
    const float t = float(i) / 255.0f;
    dec[i] = t <= 0.04045f ? t / 12.92f : std::pow((t + 0.055f) / 1.055f, 2.4f);
  }
  // Of the recipe only r.brush is read, so the result is a valid reference only for recipes that
  // set nothing else. The base pass runs with zero adjustments.
  const ChannelGains unit = channel_gains(0, 0, 0), bg = channel_gains(b.exposure, b.temperature, b.tint);
  const AdjustmentBlock none{};
  const AdjustmentBlock bb{b.contrast, b.highlights,  b.shadows, b.whites,
                           b.blacks,   b.temperature, b.tint,    b.saturation};
  const float curve[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  // The straight curve changes nothing within 0 to 1: 0.6 gives x = 2.4, i = 2 and 0.4 × 0.25 +
  // 0.5 = 0.6. It does clamp what the brush pass receives. The limit of 3 keeps curve[i + 1] in
  // range when v is 1.
  auto curve_of = [&](float v) {
    const float x = std::clamp(v, 0.0f, 1.0f) * 4.0f;
    const int i = std::min(int(x), 3);
    return (x - float(i)) * (curve[i + 1] - curve[i]) + curve[i];
  };
  // Inverse of the dec table, rounded to the nearest byte: 0.5 becomes about 187.5 and is stored
  // as 188.
  auto encode = [](float x) {
    const float v = std::clamp(x, 0.0f, 1.0f);
    const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return std::uint8_t(std::clamp(std::round(e * 255.0f), 0.0f, 255.0f));
  };
  for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
    std::uint8_t* px = img.pixels.data() + i * 4;
    Rgb c = apply_tone_adjustments({dec[px[0]], dec[px[1]], dec[px[2]]}, unit, none);
    c = {curve_of(c.r), curve_of(c.g), curve_of(c.b)};
    if (map[i] != 0) {
      // Coverage is the blend weight, mixed in linear light before encoding: 51 gives 0.2, so 80%
      // of c and 20% of m. Alpha is never written and keeps its source value.
      const float cw = float(map[i]) / 255.0f;
      const Rgb m = apply_tone_adjustments(c, bg, bb);
      c = {c.r * (1.0f - cw) + m.r * cw, c.g * (1.0f - cw) + m.g * cw, c.b * (1.0f - cw) + m.b * cw};
    }
    px[0] = encode(c.r);
    px[1] = encode(c.g);
    px[2] = encode(c.b);
  }
  return img;
}

// Computed once and kept, so both thread settings and repeated calls of the benchmark compare with
// the same 256 MB image.
const image::RgbaImage& literal_brush_result() {
  static const image::RgbaImage out = literal_brush_render(brush_recipe(), photo_64mp());
  return out;
}

void BM_StudioBrush64MP(benchmark::State& state) {
  const ToneRecipe r = brush_recipe();
  RenderOptions o;
  // hardware_concurrency may return 0 when the count is unknown; the max then gives one thread.
  o.threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : unsigned(state.range(0));
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    image::RgbaImage img = photo_64mp();
    state.ResumeTiming();
    img = render_tone_recipe(r, std::move(img), o);
    benchmark::DoNotOptimize(img.pixels.data());
    // Only the first image of each call is compared, with the timer paused, since the slow
    // reference may be computed here.
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (img != literal_brush_result()) {
        state.SkipWithError("the brush bytes differ from the plain loop");
        break;
      }
      state.ResumeTiming();
    }
  }
  // Reports the count really used, as the all-cores run is labelled 0.
  state.counters["threads"] = o.threads;
}
// One thread, then all cores (0).
BENCHMARK(BM_StudioBrush64MP)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
