#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "image/codec.h"
#include "results/preview_cache.h"

namespace {

namespace fs = std::filesystem;

// A 4000 × 3000 camera-sized JPEG with some structure.
std::vector<std::uint8_t> camera_jpeg() {
  image::RgbaImage img(4000, 3000);
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) {
      auto* p = img.at(x, y);
      p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = 255;
    }
  return image::encode_jpeg(img, 90).value();
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("boothdesk-bench-preview-" + std::to_string(std::rand()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

// A miss without the store: decode (DCT-reduced) and shrink to the 800-pixel side.
static void BM_DecodeImagePreview800(benchmark::State& state) {
  auto jpeg = camera_jpeg();
  for (auto _ : state) benchmark::DoNotOptimize(preview_cache::decode_image_preview(jpeg, 800));
}
BENCHMARK(BM_DecodeImagePreview800)->Unit(benchmark::kMillisecond);

// A hit: one metadata read, one SHA-256 over the key, one small file read.
static void BM_CachedPreviewHit(benchmark::State& state) {
  Folder folder;
  fs::path source = folder.path / "shot.jpg";
  auto jpeg = camera_jpeg();
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  fs::path cache = folder.path / "preview-cache";
  (void)preview_cache::load_or_create_preview(source, 800, cache);
  for (auto _ : state) benchmark::DoNotOptimize(preview_cache::load_or_create_preview(source, 800, cache));
}
BENCHMARK(BM_CachedPreviewHit)->Unit(benchmark::kMicrosecond);
