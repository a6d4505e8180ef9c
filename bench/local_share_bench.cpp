// The local share's per-request work without the network: listing an Event of 24 Results (a print
// and two originals each, and two clips) and building its gallery page, and looking one file up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "base/uuid.h"
#include "uploads/local_share.h"

namespace {

namespace fs = std::filesystem;

// An Event on disk for as long as the object lives: 24 × 3 Result files and 2 clips, 74 in all,
// each of one byte so that file size plays no part. The random folder name keeps simultaneous runs
// apart.
struct Event {
  fs::path folder;
  std::string first_id;
  Event() {
    folder = fs::temp_directory_path() / ("share-bench-" + uuid::new_v4());
    for (int i = 0; i < 24; ++i) {
      std::string id = uuid::new_v4();
      if (first_id.empty()) first_id = id;
      fs::create_directories(folder / id);
      for (const char* name : {"result.png", "original-1.jpg", "original-2.jpg"})
        std::ofstream(folder / id / name) << "x";
    }
    fs::create_directories(folder / "Animated");
    std::ofstream(folder / "Animated" / "clip-1.mp4") << "x";
    std::ofstream(folder / "Animated" / "clip-2.gif") << "x";
  }
  // The error_code form doesn't throw on a failed removal; an exception leaving a destructor would
  // end the program.
  ~Event() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // A copy would share the folder, and the first of the two destroyed would delete it under the
  // other.
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
};

void BM_ListAndRenderPage(benchmark::State& state) {
  Event event;
  for (auto _ : state) {
    auto page = local_share::render_gallery_page("Bench", "tok", local_share::list_folders(event.folder), "");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListAndRenderPage);

// Lists once before the loop, so the gap to BM_ListAndRenderPage is roughly the cost of the
// listing.
void BM_RenderPageOnly(benchmark::State& state) {
  Event event;
  auto folders = local_share::list_folders(event.folder);
  for (auto _ : state) {
    auto page = local_share::render_gallery_page("Bench", "tok", folders, "");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_RenderPageOnly);

void BM_FindFile(benchmark::State& state) {
  Event event;
  // The folder's id and the file's name joined by a hyphen, for the file at
  // first_id/original-2.jpg.
  std::string name = event.first_id + "-original-2.jpg";
  for (auto _ : state) {
    auto file = local_share::find_file(event.folder, name);
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_FindFile);

}  // namespace
