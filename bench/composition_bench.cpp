// Composition speed: an 1800 × 1200 print (full-canvas PNG frame, four photo slots from 4K JPEGs,
// one rotated, rounded and stroked, a Thai text layer and a QR layer), its stages one by one, and one
// 640 × 480 clip frame, all in process.
//
//   build/bench/boothdesk_bench --benchmark_filter=Compos
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>

#include "image/codec.h"
#include "image/resample.h"
#include "templates/composition.h"
#include "templates/template_media.h"

// Heap accounting for the peak-memory figure: every operator new of the program (pictures,
// canvases, buffers) is counted; the C libraries' own small malloc buffers are not.
namespace heap {
// Both are constant-initialised, so allocations made while other static objects are being
// constructed are already counted correctly.
std::atomic<int64_t> live{0}, peak{0};
void note(int64_t delta) {
  // fetch_add returns the value before the addition, hence the second + delta. With live at 100
  // and peak at 120, a delta of 50 gives now = 150 and raises peak to 150; a negative delta lowers
  // live and leaves peak alone.
  const int64_t now = live.fetch_add(delta) + delta;
  int64_t p = peak.load();
  // A failed exchange reloads p, so the loop ends once this thread has stored its value or another
  // thread has recorded one at least as high.
  while (now > p && !peak.compare_exchange_weak(p, now)) {
  }
}
}  // namespace heap

void* operator new(std::size_t n) {
  // The extra 16 bytes in front hold the requested size for operator delete. Sixteen rather than
  // eight keeps the returned pointer on the 16-byte alignment malloc gives on 64-bit Linux. A
  // request for zero bytes still yields a distinct, non-null pointer.
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  heap::note(int64_t(n));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  // Steps back to the start of the malloc block, where the size was stored. The offset must equal
  // the one in operator new, or both the count and the free would use a wrong address.
  char* base = static_cast<char*>(p) - 16;
  heap::note(-int64_t(*reinterpret_cast<std::size_t*>(base)));
  std::free(base);
}
// Ignores the size it is passed and goes through the stored one, so sized and unsized deletes
// subtract exactly what was added.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using image::RgbaImage;
using templates::Json;
using templates::TemplatePackage;

constexpr uint32_t kW = 1800, kH = 1200;
struct SlotBox {
  int x, y, w, h;
};
// The columns are 40 pixels apart (40 + 840 = 880, then 920), and the lower row ends at y = 1080,
// above the text box that starts at 1095.
constexpr SlotBox kSlots[4] = {{40, 40, 840, 540}, {920, 40, 840, 540}, {40, 620, 840, 460}, {920, 620, 840, 460}};
// Windows of the frame: the slots, then the text and QR boxes (drawn below the frame too).
constexpr SlotBox kWindows[6] = {
    kSlots[0], kSlots[1], kSlots[2], kSlots[3], {300, 1095, 1200, 100}, {1660, 1060, 130, 130}};

// A photo-like 4K picture: smooth light, edges and sensor noise (so the JPEG is camera-sized).
RgbaImage photo_4k(unsigned seed) {
  RgbaImage img(3840, 2160);
  // A fixed seed gives the same noise on each run, so the JPEG sizes and decode times stay
  // comparable.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (uint32_t y = 0; y < img.height; ++y) {
    uint8_t* p = img.row(y);
    for (uint32_t x = 0; x < img.width; ++x, p += 4) {
      const double fx = x / 3840.0, fy = y / 2160.0;
      const double light = 0.5 + 0.5 * std::sin(fx * 6.0 + seed) * std::cos(fy * 4.0);
      const bool stripe = ((x / 180) + (y / 240)) % 2;
      // One draw serves all three channels, so the noise changes brightness rather than colour.
      const int n = noise(rng);
      // The clamp matters at the dark end: light 0 without a stripe and noise of -12 gives -12,
      // which the cast alone would turn into 244.
      p[0] = uint8_t(std::clamp(int(light * 200 + (stripe ? 30 : 0)) + n, 0, 255));
      p[1] = uint8_t(std::clamp(int(fy * 180 + 40) + n, 0, 255));
      p[2] = uint8_t(std::clamp(int(fx * 160 + 60 * stripe) + n, 0, 255));
      p[3] = 255;
    }
  }
  return img;
}

// The print frame: a textured opaque border with transparent windows over the slots.
RgbaImage frame(uint32_t w, uint32_t h, const SlotBox* slots, int n, float scale) {
  RgbaImage img(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.at(x, y);
      // Integer division spreads the ramp over the width: red goes from 240 at the left to 201 at
      // the last column, since 1799 * 40 / 1800 is 39.
      p[0] = uint8_t(240 - (x * 40) / w);
      p[1] = uint8_t(200 + (y * 50) / h);
      p[2] = uint8_t(((x / 8 + y / 8) % 2) ? 220 : 200);
      p[3] = 255;
    }
  for (int i = 0; i < n; ++i) {
    const SlotBox s = slots[i];
    // Each window is 6 pixels smaller than its box on every side, so the opaque border overlaps
    // the edge of what lies below. The first slot, x from 40 to 880, is opened from 46 up to but
    // not including 874. Only alpha is cleared; the colours stay.
    for (int y = int(s.y * scale) + 6; y < int((s.y + s.h) * scale) - 6; ++y)
      for (int x = int(s.x * scale) + 6; x < int((s.x + s.w) * scale) - 6; ++x) img.at(uint32_t(x), uint32_t(y))[3] = 0;
  }
  return img;
}

struct Fixture {
  std::vector<std::vector<uint8_t>> jpegs;
  TemplatePackage print;
  TemplatePackage clip;
  RgbaImage clip_frame;
  std::filesystem::path dir;

  Fixture() {
    // Each 4K picture takes about 32 MiB as RGBA and is freed once encoded, so just the JPEG bytes
    // stay. The JPEG at index i belongs to the slot with actionNumber i + 1.
    for (unsigned i = 0; i < 4; ++i) jpegs.push_back(*image::encode_jpeg(photo_4k(i + 1), 90));
    Json slots = Json::array();
    for (int i = 0; i < 4; ++i) {
      Json s = {{"x", kSlots[i].x},
                {"y", kSlots[i].y},
                {"width", kSlots[i].w},
                {"height", kSlots[i].h},
                {"actionNumber", i + 1}};
      if (i == 3) {
        s["rotationDegrees"] = -6;
        s["cornerRadius"] = 40;
        s["strokeWidth"] = 12;
        s["strokeStyle"] = "dashed";
        s["strokeColor"] = "#FFFFFF";
      }
      slots.push_back(s);
    }
    // The boxes of the code-1 and qr-1 layers repeat the last two entries of kWindows. Move one
    // without the other and the opaque frame, which is on top, covers the layer.
    print.document = {
        {"id", "bench-print"},
        {"width", kW},
        {"height", kH},
        {"imageUrl", "assets/base.png"},
        {"templateOnTop", true},
        {"slots", slots},
        {"qrValue", "https://example.com/r/8f14e45fceea167a"},
        {"imageLayers",
         {{{"id", "code-1"},
           {"kind", "code"},
           {"code", "%Text%"},
           {"x", 300},
           {"y", 1095},
           {"width", 1200},
           {"height", 100},
           {"fontFamily", "Kanit"},
           {"fontSize", 64},
           {"fontColor", "#3A2A1A"}},
          {{"id", "qr-1"}, {"kind", "qr"}, {"x", 1660}, {"y", 1060}, {"width", 130}, {"height", 130}}}},
        {"codeValues", {{"%Text%", "ขอบคุณที่มาร่วมงาน 15 ธ.ค. 2569"}}},
    };
    // The key has to match imageUrl in the document above.
    print.assets["assets/base.png"] = *image::encode_png(frame(kW, kH, kWindows, 6, 1.0f));

    // The slot, text and QR boxes of the clip document below, in that order; they have to change
    // together.
    const SlotBox clip_slot[3] = {{20, 20, 600, 400}, {20, 425, 480, 50}, {560, 420, 56, 56}};
    clip.document = {
        {"width", 640},
        {"height", 480},
        {"imageUrl", "assets/base.png"},
        {"templateOnTop", true},
        {"slots", {{{"x", 20}, {"y", 20}, {"width", 600}, {"height", 400}, {"cornerRadius", 16}}}},
        {"imageLayers",
         {{{"id", "code-1"},
           {"kind", "code"},
           {"code", "งานแต่งงาน ก้อย & ต้น"},
           {"x", 20},
           {"y", 425},
           {"width", 480},
           {"height", 50},
           {"fontFamily", "Prompt"},
           {"fontSize", 32}},
          {{"id", "qr-1"}, {"kind", "qr"}, {"x", 560}, {"y", 420}, {"width", 56}, {"height", 56}}}},
    };
    clip.assets["assets/base.png"] = *image::encode_png(frame(640, 480, clip_slot, 3, 1.0f));
    clip_frame = RgbaImage(640, 480);
    {
      // The block frees the 4K source as soon as it has been reduced, so it does not stay in
      // memory for the rest of the run.
      RgbaImage big = photo_4k(9);
      clip_frame = image::resize_lanczos3(big, 640, 480);
    }

    dir = std::filesystem::temp_directory_path() / "boothdesk-composition-bench";
    std::filesystem::create_directories(dir);  // the last composed print is left there to look at
  }
};

Fixture& fixture() {
  // Built on the first call and shared from then on. Callers fetch it before their timing loop, so
  // the slow construction is not measured, and they must leave it unchanged for the benchmarks
  // that follow. The text and QR benchmarks do not call it, so running those alone skips the cost.
  static Fixture f;
  return f;
}

// Resident memory figures of this process, in MiB (Linux /proc).
double proc_status_mib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) {
      // Skips the key and its colon, then reads the number, which the kernel gives in kB: 204800
      // becomes 200 MiB. A missing file or key gives 0.
      std::istringstream s(line.substr(key.size() + 1));
      double kb = 0;
      s >> kb;
      return kb / 1024.0;
    }
  return 0;
}

void BM_ComposePrint1800x1200(benchmark::State& state) {
  Fixture& f = fixture();
  composition::StageTimes total;
  double peak = 0;
  size_t png_size = 0;
  std::vector<uint8_t> last;
  for (auto _ : state) {
    // Lowering peak to the current live count before composing leaves the fixture and the previous
    // PNG copy out of the figure. If base is 150 MiB and peak reaches 230, the composition needed
    // 80.
    const int64_t base = heap::live.load();
    heap::peak.store(base);
    composition::StageTimes t;
    auto png = composition::compose_result_png(f.print, f.jpegs, &t);
    if (!png) {
      state.SkipWithError(png.error().to_text().c_str());
      return;
    }
    png_size = png->size();
    last = *png;
    // Keeps the highest peak over the iterations, while the stage times below are summed and later
    // averaged.
    peak = std::max(peak, double(heap::peak.load() - base) / (1024.0 * 1024.0));
    total.decode_ms += t.decode_ms;
    total.resample_ms += t.resample_ms;
    total.place_ms += t.place_ms;
    total.text_ms += t.text_ms;
    total.qr_ms += t.qr_ms;
    total.encode_ms += t.encode_ms;
    total.prepare_wall_ms += t.prepare_wall_ms;
    benchmark::DoNotOptimize(png);
  }
  // Written after the loop, so the disk is not timed. The temporary stream closes at the end of
  // the statement.
  std::ofstream(f.dir / "boothdesk-out.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(last.data()), std::streamsize(last.size()));
  const double n = double(state.iterations());
  state.counters["decode_ms"] = total.decode_ms / n;
  state.counters["resample_ms"] = total.resample_ms / n;
  state.counters["place_ms"] = total.place_ms / n;
  state.counters["text_ms"] = total.text_ms / n;
  state.counters["qr_ms"] = total.qr_ms / n;
  state.counters["encode_ms"] = total.encode_ms / n;
  state.counters["prepare_wall_ms"] = total.prepare_wall_ms / n;
  state.counters["peak_heap_MiB"] = peak;
  // VmHWM is the high-water mark of the whole process so far, fixture and earlier benchmarks
  // included, so it is not comparable with peak_heap_MiB.
  state.counters["process_peak_rss_MiB"] = proc_status_mib("VmHWM");
  state.counters["png_KiB"] = double(png_size) / 1024.0;
}
BENCHMARK(BM_ComposePrint1800x1200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same print without the PNG at the end.
void BM_ComposePrintNoEncode(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    composition::StageTimes t;
    const auto start = std::chrono::steady_clock::now();
    auto png = composition::compose_result_png(f.print, f.jpegs, &t);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The PNG is still encoded, and its time is subtracted: a wall time of 0.250 s with encode_ms
    // at 90 reports 0.160 s. SetIterationTime takes seconds, hence the division, and counts only
    // because UseManualTime is set below.
    state.SetIterationTime(wall - t.encode_ms / 1000.0);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_ComposePrintNoEncode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ComposeClipFrame640x480(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // The photo goes in already decoded and at clip size, so no JPEG decoding is part of this
    // figure.
    auto img = composition::compose_result(f.clip, f.clip_frame);
    if (!img) {
      state.SkipWithError(img.error().to_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_ComposeClipFrame640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- stages alone

void BM_DecodeJpeg4K(benchmark::State& state) {
  Fixture& f = fixture();
  image::DecodeOptions o;
  if (state.range(0)) {
    // The size of a 3840 × 2160 photo scaled to a slot's width of 840: 840 * 2160 / 3840 is 472.5,
    // rounded up. Without the argument the options keep their defaults.
    o.min_width = 840;
    o.min_height = 473;
  }
  for (auto _ : state) benchmark::DoNotOptimize(image::decode(f.jpegs[0], o));
}
BENCHMARK(BM_DecodeJpeg4K)->Arg(0)->Arg(1)->ArgNames({"reduced"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resample4KToSlot(benchmark::State& state) {
  Fixture& f = fixture();
  // Decoded once before the loop, so the figure is the resize alone.
  const RgbaImage src = *image::decode(f.jpegs[0]);
  for (auto _ : state)
    benchmark::DoNotOptimize(image::resize_lanczos3(src, 840, 473, {.threads = unsigned(state.range(0))}));
}
BENCHMARK(BM_Resample4KToSlot)->Arg(1)->Arg(0)->ArgNames({"threads"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayerThai(benchmark::State& state) {
  template_media::TextParams p;
  // Same text, box, family and size as the print's code-1 layer, so the result can be set beside
  // text_ms.
  p.text = "ขอบคุณที่มาร่วมงาน 15 ธ.ค. 2569";
  p.width = 1200;
  p.height = 100;
  p.family = "Kanit";
  p.size = 64;
  for (auto _ : state) benchmark::DoNotOptimize(template_media::render_code_text_image(p));
}
BENCHMARK(BM_TextLayerThai)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QrLayer640(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(template_media::render_qr_rgba("https://example.com/r/8f14e45fceea167a", 640));
}
BENCHMARK(BM_QrLayer640)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePng1800x1200(benchmark::State& state) {
  Fixture& f = fixture();
  // Composes the print and decodes it again to get real canvas pixels, all before the loop. Flat
  // or random pixels would compress quite differently.
  auto canvas = *image::decode(*composition::compose_result_png(f.print, f.jpegs));
  image::PngOptions o;
  if (state.range(0)) o = {.compression_level = 6, .adaptive_filters = true};  // libpng's defaults
  size_t size = 0;
  for (auto _ : state) {
    auto png = image::encode_png(canvas, o);
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  // Reported beside the time because the two option sets trade speed against file size.
  state.counters["KiB"] = double(size) / 1024.0;
}
BENCHMARK(BM_EncodePng1800x1200)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"libpng_default"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
