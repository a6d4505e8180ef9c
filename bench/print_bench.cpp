// Printing one page: an 1800 × 1200 Result rasterised onto a 4 × 6 in page at 300 dpi with the fit
// and the fill rule (on the landscape page the print path uses for it, and on a portrait page, where
// fit letterboxes and fill crops), and the Little CMS transform of that page from sRGB into an
// imported RGB profile.
//
//   build/bench/boothdesk_bench --benchmark_filter=BM_Print
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "print/print_gdi.h"
#include "print/printer_color.h"

namespace {

constexpr uint32_t kResultW = 1800, kResultH = 1200;

print::DibImage sample_result() {
  print::DibImage dib;
  dib.width = kResultW;
  dib.height = kResultH;
  dib.pixels.assign(dib.stride() * dib.height, 0);
  for (uint32_t y = 0; y < dib.height; ++y) {
    uint8_t* row = dib.pixels.data() + y * dib.stride();
    for (uint32_t x = 0; x < dib.width; ++x) {
      row[x * 3 + 0] = uint8_t(x * 255 / kResultW);
      row[x * 3 + 1] = uint8_t(y * 255 / kResultH);
      row[x * 3 + 2] = uint8_t((x ^ y) & 0xff);
    }
  }
  return dib;
}

// An RGB output profile unlike sRGB (wide-gamut primaries, gamma 2.2), as an operator imports one.
std::filesystem::path wide_gamut_profile() {
  static const std::filesystem::path path = [] {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    const auto p = std::filesystem::temp_directory_path() / "boothdesk-bench-wide-gamut.icc";
    cmsSaveProfileToFile(profile, p.c_str());
    cmsCloseProfile(profile);
    return p;
  }();
  return path;
}

// Arguments: page width, page height, 0 fit / 1 fill.
void BM_PrintRasterisePage(benchmark::State& state) {
  const print::DibImage dib = sample_result();
  const auto page_w = uint32_t(state.range(0)), page_h = uint32_t(state.range(1));
  const auto fit = state.range(2) == 0 ? print::PrintFit::Fit : print::PrintFit::Fill;
  for (auto _ : state) {
    image::RgbaImage page = print::rasterise_page(dib, page_w, page_h, fit);
    benchmark::DoNotOptimize(page.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(page_w) * page_h);
  state.SetLabel(fit == print::PrintFit::Fit ? "fit" : "fill");
}
BENCHMARK(BM_PrintRasterisePage)
    ->Args({1800, 1200, 0})
    ->Args({1800, 1200, 1})
    ->Args({1200, 1800, 0})
    ->Args({1200, 1800, 1})
    ->Unit(benchmark::kMillisecond);

// The whole colour-management step as printing runs it: the profile read and the transform built
// once per page, then every row transformed in place.
void BM_PrintColorManagePage(benchmark::State& state) {
  const image::RgbaImage page = print::rasterise_page(sample_result(), 1800, 1200, print::PrintFit::Fill);
  const auto profile = wide_gamut_profile();
  for (auto _ : state) {
    state.PauseTiming();
    image::RgbaImage work = page;
    state.ResumeTiming();
    auto done = print::color_manage_page(work, profile);
    if (!done) state.SkipWithError(done.error().text.c_str());
    benchmark::DoNotOptimize(work.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(page.width) * page.height);
}
BENCHMARK(BM_PrintColorManagePage)->Unit(benchmark::kMillisecond);

}  // namespace
