// The compute paths of Filters, the tone chain and the MP4 encoder as small whole
// programs, so that bench/compare can time each beside its peer program on the same boundary (two
// whole processes on the same input files), and the in-process goals of those paths.
//
//   bench_paths make-photo W H OUT.rgba|OUT.ppm     a photo-like picture as raw RGBA or as PPM
//   bench_paths make-nv12 W H FRAMES OUT.nv12       photo-like frames panning across a scene, NV12
//   bench_paths make-dng OUT.dng [PREVIEW_W PREVIEW_H]   a 6000 × 4000 DNG with an embedded JPEG, for
//                                                    the RAW preview's program (bench/raw_preview.cpp)
//   bench_paths filter IN.rgba W H OUT.rgba|-        Filter "vintage" on one thread, raw in and out
//                                                    (-: the result dropped)
//   bench_paths tone IN.ppm                          the studio tone chain on one thread, output dropped
//   bench_paths make-rgba-frames W H FRAMES OUT.rgba the same pan as raw RGBA frames
//   bench_paths mp4 IN.nv12 W H FPS OUT.mp4          the NV12 frames encoded as they are read
//   bench_paths gif IN.rgba W H OUT.gif              the RGBA frames written as they are read by the
//                                                    GIF writer (delay 7, as a recording)
//   bench_paths mp4-memory W H FPS SECONDS stream|collect
//                                                    peak memory of a recording's MP4 path: frames
//                                                    streamed to the encoder, or all kept until the end
//   bench_paths goals                                the in-process goals (prints each, exits 1 when one
//                                                    is missed): vintage ns a pixel on 24 MP, one
//                                                    thread; a Filter preview of an 1800 × 1200 Result;
//                                                    the tone chain on 24 MP, one thread
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "../tests/photo_test_support.h"
#include "../tests/studio/dng_writer.h"
#include "clips/clip_encoders.h"
#include "effects/effects_settings.h"
#include "effects/filter_pass.h"
#include "effects/result_editor.h"
#include "image/codec.h"
#include "studio/tone_render.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int usage() {
  std::fputs(
      "usage: bench_paths make-photo W H OUT | make-nv12 W H FRAMES OUT | make-rgba-frames W H FRAMES OUT |\n"
      "       make-dng OUT [PW PH] | gif IN W H OUT |\n"
      "       filter IN W H OUT | tone IN.ppm | mp4 IN W H FPS OUT |\n"
      "       mp4-memory W H FPS SECONDS stream|collect | goals\n",
      stderr);
  return 2;
}

std::uint32_t num(const char* s) { return std::uint32_t(std::strtoul(s, nullptr, 10)); }

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> out(in ? std::size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
  return out;
}

bool write_all(const fs::path& p, const std::uint8_t* data, std::size_t n) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(n));
  return bool(out);
}

// A P6 file of 8-bit RGB as RGBA.
image::RgbaImage read_ppm(const fs::path& p) {
  const std::vector<std::uint8_t> b = read_all(p);
  std::size_t i = 0;
  auto field = [&]() {
    while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t')) ++i;
    std::string f;
    while (i < b.size() && !(b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t')) f += char(b[i++]);
    return f;
  };
  if (field() != "P6") return {};
  const std::uint32_t w = num(field().c_str()), h = num(field().c_str());
  field();
  ++i;
  if (b.size() < i + std::size_t(w) * h * 3) return {};
  image::RgbaImage img(w, h);
  for (std::size_t k = 0; k < std::size_t(w) * h; ++k) {
    img.pixels[k * 4] = b[i + k * 3];
    img.pixels[k * 4 + 1] = b[i + k * 3 + 1];
    img.pixels[k * 4 + 2] = b[i + k * 3 + 2];
    img.pixels[k * 4 + 3] = 255;
  }
  return img;
}

std::string ppm_of(const image::RgbaImage& img) {
  std::string out = fmt::format("P6\n{} {}\n255\n", img.width, img.height);
  const std::size_t head = out.size();
  out.resize(head + std::size_t(img.width) * img.height * 3);
  for (std::size_t k = 0; k < std::size_t(img.width) * img.height; ++k)
    std::memcpy(out.data() + head + k * 3, img.pixels.data() + k * 4, 3);
  return out;
}

// The recipe of the tone chain comparison: sliders, curve, colour mixer, a linear and a radial mask.
studio_store::ToneRecipe chain_recipe() {
  studio_store::ToneRecipe r;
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
  studio_store::ExposureMask sky;
  sky.enabled = true;
  sky.y = 0.3f;
  sky.angle = -90;
  sky.size = 0.6f;
  sky.exposure = -0.7f;
  sky.highlights = -40;
  studio_store::ExposureMask face;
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

// Frame k of a pan across a photo-like scene: every frame differs from the last as a camera's do.
struct Pan {
  image::RgbaImage scene;
  std::uint32_t w, h;
  Pan(std::uint32_t width, std::uint32_t height)
      : scene(photo_test::photo_like(width + 600, height, 7)), w(width), h(height) {}
  image::RgbaImage frame(std::uint64_t k) const {
    image::RgbaImage f(w, h);
    const std::uint32_t dx = std::uint32_t((k * 4) % 600);
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(f.row(y), scene.row(y) + std::size_t(dx) * 4, f.stride());
    return f;
  }
};

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int mp4_memory(std::uint32_t w, std::uint32_t h, std::uint32_t fps, std::uint32_t seconds, bool stream) {
  const Pan pan(w, h);
  const std::uint64_t n = std::uint64_t(fps) * seconds;
  const fs::path out = fs::temp_directory_path() / fmt::format("bench-paths-{}.mp4", ::getpid());
  std::error_code ec;
  fs::remove(out, ec);
  const long before = peak_kib();
  core::Status ok;
  if (stream) {
    auto writer = animated::Mp4Writer::create(out, w, h, fps);
    if (!writer) return std::fprintf(stderr, "%s\n", writer.error().text.c_str()), 1;
    for (std::uint64_t k = 0; k < n && ok; ++k)
      ok = writer->add_frame(k * 10'000'000 / fps, animated::rgba_to_yuv420(pan.frame(k), w, h), n);
    if (ok) ok = writer->finish(n);
  } else {  // the frames of the whole recording kept until the encode, as the recording did before
    std::vector<animated::Mp4Frame> frames;
    for (std::uint64_t k = 0; k < n; ++k)
      frames.push_back(animated::frame_at(k, fps, animated::rgba_to_yuv420(pan.frame(k), w, h)));
    ok = animated::encode_mp4(out, w, h, fps, n, std::move(frames));
  }
  fs::remove(out, ec);
  if (!ok) return std::fprintf(stderr, "%s\n", ok.error().text.c_str()), 1;
  fmt::print("peak_rss_mib {:.1f} (before the clip {:.1f})\n", double(peak_kib()) / 1024, double(before) / 1024);
  return 0;
}

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The medians of the processor time this thread spent (the time on one core, which the machine's
// other work does not stretch) and of the wall time.
struct Timing {
  double cpu, wall;
};
template <class F>
Timing median_seconds(int runs, F&& f) {
  std::vector<double> c, w;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const double c0 = thread_seconds();
    f();
    c.push_back(thread_seconds() - c0);
    w.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(c.begin(), c.end());
  std::sort(w.begin(), w.end());
  return {c[c.size() / 2], w[w.size() / 2]};
}

int goals() {
  bool met = true;
  // One thread's work is judged by its time on the core; what a guest waits for by the wall clock.
  auto report = [&](const char* what, Timing t, double scale, const char* unit, double goal, bool by_wall = false) {
    const double value = (by_wall ? t.wall : t.cpu) * scale;
    const bool ok = value <= goal;
    met = met && ok;
    fmt::print("{:<44} {:>8.2f} {:<2} {} (on the core {:.2f}, wall {:.2f})  goal <= {:g} {}  load {}\n", what, value,
               unit, by_wall ? "wall" : "on the core", t.cpu * scale, t.wall * scale, goal, ok ? "met" : "MISSED",
               load_average());
  };
  const auto ops = result_editor::filter_ops(live_view::default_effects_settings(), "vintage").value();
  {
    const image::RgbaImage src = photo_test::photo_like(6000, 4000, 3);
    image::RgbaImage img = src;
    const Timing t = median_seconds(7, [&] {
      std::memcpy(img.pixels.data(), src.pixels.data(), src.pixels.size());
      result_editor::apply_filter_ops_on(img, ops, 1);
    });
    // The copy back is part of the timed loop; it is measured alone and taken off.
    const Timing copy =
        median_seconds(7, [&] { std::memcpy(img.pixels.data(), src.pixels.data(), src.pixels.size()); });
    report("Filter vintage, 24 MP, one thread", {t.cpu - copy.cpu, t.wall - copy.wall}, 1e9 / (6000.0 * 4000.0), "ns",
           8);
  }
  {
    // What a guest's tap on a Filter re-runs: the Filter over the decoded Result, as the editor runs
    // it (on as many threads as the processor has).
    const image::RgbaImage src = photo_test::photo_like(1800, 1200, 5);
    image::RgbaImage img = src;
    const Timing t = median_seconds(15, [&] {
      std::memcpy(img.pixels.data(), src.pixels.data(), src.pixels.size());
      result_editor::apply_filter_ops(img, ops);
    });
    report("Filter on a decoded 1800 x 1200 Result", t, 1e3, "ms", 20, true);
    // The preview path a page shows: its checks, the copy of the decoded picture and the Filter, with
    // the pixels going to the texture as they are.
    {
      const auto settings = live_view::default_effects_settings();
      const Timing preview = median_seconds(15, [&] {
        auto out = result_editor::apply_filter_preview(src, "vintage", settings);
        if (!out) std::abort();
      });
      report("Filter preview on decoded pixels, 1800 x 1200", preview, 1e3, "ms", 20, true);
    }
    // The same through PNG in and out: the codec's own time, shown, not judged.
    const std::vector<std::uint8_t> png = image::encode_png(src).value();
    const auto settings = live_view::default_effects_settings();
    const Timing whole = median_seconds(5, [&] {
      auto out = result_editor::apply_filter_preview(png, "vintage", settings);
      if (!out) std::abort();
    });
    fmt::print("{:<44} {:>8.2f} ms wall (on the core {:.2f}), PNG decode and encode included: not judged\n",
               "Filter preview through PNG, 1800 x 1200", whole.wall * 1e3, whole.cpu * 1e3);
  }
  {
    const image::RgbaImage src = photo_test::photo_like(6000, 4000, 3);
    const studio_store::ToneRecipe recipe = chain_recipe();
    // The export hands the decoded picture over (no copy); each run gets its copy before the clock.
    std::vector<double> c, w;
    for (int i = 0; i < 5; ++i) {
      image::RgbaImage img = src;
      const auto start = Clock::now();
      const double c0 = thread_seconds();
      img = studio_store::render_tone_recipe(recipe, std::move(img));
      c.push_back(thread_seconds() - c0);
      w.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      if (img.width != 6000) std::abort();
    }
    std::sort(c.begin(), c.end());
    std::sort(w.begin(), w.end());
    const Timing t{c[2], w[2]};
    report("Tone chain, 24 MP, one thread", t, 1, "s", 1.2);
  }
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  if (cmd == "make-photo" && argc == 5) {
    const image::RgbaImage img = photo_test::photo_like(num(argv[2]), num(argv[3]), 3);
    const fs::path out = argv[4];
    if (out.extension() == ".ppm") {
      const std::string ppm = ppm_of(img);
      return write_all(out, reinterpret_cast<const std::uint8_t*>(ppm.data()), ppm.size()) ? 0 : 1;
    }
    return write_all(out, img.pixels.data(), img.pixels.size()) ? 0 : 1;
  }
  if (cmd == "make-nv12" && argc == 6) {
    const std::uint32_t w = num(argv[2]), h = num(argv[3]), n = num(argv[4]);
    const Pan pan(w, h);
    std::ofstream out(argv[5], std::ios::binary);
    for (std::uint32_t k = 0; k < n; ++k) {
      const auto nv12 = animated::rgba_to_yuv420(pan.frame(k), w, h);
      out.write(reinterpret_cast<const char*>(nv12.data()), std::streamsize(nv12.size()));
    }
    return out ? 0 : 1;
  }
  if (cmd == "make-rgba-frames" && argc == 6) {
    const std::uint32_t w = num(argv[2]), h = num(argv[3]), n = num(argv[4]);
    const Pan pan(w, h);
    std::ofstream out(argv[5], std::ios::binary);
    for (std::uint32_t k = 0; k < n; ++k) {
      const image::RgbaImage f = pan.frame(k);
      out.write(reinterpret_cast<const char*>(f.pixels.data()), std::streamsize(f.pixels.size()));
    }
    return out ? 0 : 1;
  }
  if (cmd == "gif" && argc == 6) {
    const std::uint32_t w = num(argv[3]), h = num(argv[4]);
    std::ifstream in(argv[2], std::ios::binary);
    auto writer = animated::BufferedWriter::create_new(argv[5]);
    if (!writer) return std::fprintf(stderr, "%s\n", writer.error().text.c_str()), 1;
    if (auto ok = animated::write_gif_header(*writer, w, h); !ok) return 1;
    image::RgbaImage frame(w, h);
    while (in.read(reinterpret_cast<char*>(frame.pixels.data()), std::streamsize(frame.pixels.size())))
      if (auto ok = animated::write_gif_frame(*writer, frame, 7); !ok) return 1;
    if (!writer->write_byte(animated::kGifTrailer) || !writer->flush()) return 1;
    return 0;
  }
  if (cmd == "make-dng" && (argc == 3 || argc == 5)) {
    studio_test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.preview_width = argc == 5 ? num(argv[3]) : 1600;
    spec.preview_height = argc == 5 ? num(argv[4]) : 1066;
    studio_test::write_dng(argv[2], spec);
    return 0;
  }
  if (cmd == "filter" && argc == 6) {
    const std::uint32_t w = num(argv[3]), h = num(argv[4]);
    image::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels = read_all(argv[2]);
    if (img.pixels.size() != std::size_t(w) * h * 4) return std::fputs("wrong size\n", stderr), 1;
    const auto ops = result_editor::filter_ops(live_view::default_effects_settings(), "vintage").value();
    result_editor::apply_filter_ops_on(img, ops, 1);
    if (std::string(argv[5]) == "-") return 0;  // the result dropped
    return write_all(argv[5], img.pixels.data(), img.pixels.size()) ? 0 : 1;
  }
  if (cmd == "tone" && argc == 3) {
    image::RgbaImage img = read_ppm(argv[2]);
    if (img.empty()) return std::fputs("not a P6 file\n", stderr), 1;
    img = studio_store::render_tone_recipe(chain_recipe(), std::move(img));
    return img.empty() ? 1 : 0;
  }
  if (cmd == "mp4" && argc == 7) {
    const std::uint32_t w = num(argv[3]), h = num(argv[4]), fps = num(argv[5]);
    const std::size_t frame = std::size_t(w) * h * 3 / 2;
    std::ifstream in(argv[2], std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::uint64_t n = std::uint64_t(in.tellg()) / frame;
    in.seekg(0);
    auto writer = animated::Mp4Writer::create(argv[6], w, h, fps);
    if (!writer) return std::fprintf(stderr, "%s\n", writer.error().text.c_str()), 1;
    std::vector<std::uint8_t> buf(frame);
    for (std::uint64_t k = 0; k < n; ++k) {
      in.read(reinterpret_cast<char*>(buf.data()), std::streamsize(frame));
      if (auto ok = writer->add_frame(k * 10'000'000 / fps, buf, n); !ok)
        return std::fprintf(stderr, "%s\n", ok.error().text.c_str()), 1;
    }
    if (auto ok = writer->finish(n); !ok) return std::fprintf(stderr, "%s\n", ok.error().text.c_str()), 1;
    return 0;
  }
  if (cmd == "mp4-memory" && argc == 7)
    return mp4_memory(num(argv[2]), num(argv[3]), num(argv[4]), num(argv[5]), std::string(argv[6]) == "stream");
  if (cmd == "goals" && argc == 2) return goals();
  return usage();
}
