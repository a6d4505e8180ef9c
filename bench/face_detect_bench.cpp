// Face detection on the 1920 × 1080 portrait photo, decode included, on one core: our detector
// (dlib's HOG frontal-face detector on the grey picture). Target: under 200 ms a photo. Its pair
// with OpenCV's Haar cascade, alternating in one run, is build/bench/face_detect_pair's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "../tests/face_swap/face_fixtures.h"
#include "faces/face_detect.h"

namespace {

const std::vector<std::uint8_t>& photo() {
  static const std::vector<std::uint8_t> bytes = face_fixtures::one_person(BOOTHDESK_TEST_DATA_DIR);
  return bytes;
}

void BM_FaceDetection_Hog(benchmark::State& state) {
  const auto& bytes = photo();
  (void)face_swap::detect_faces(bytes);  // the thread's detector is made once
  std::size_t faces = 0;
  for (auto _ : state) {
    auto found = face_swap::detect_faces(bytes);
    if (!found) {
      state.SkipWithError(found.error().message.c_str());
      return;
    }
    faces = found->faces.size();
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_FaceDetection_Hog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
