// Face detection on the 1920 × 1080 portrait photo, decode included, on one core: our detector
// (dlib's HOG frontal-face detector on the grey picture) against OpenCV's Haar cascade
// (haarcascade_frontalface_default.xml, scale 1.1, 3 neighbours, faces from 40 px) on the same
// photo, decoded the same way. Target: under 200 ms a photo, and at least twice the cascade's speed.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <filesystem>
#include <vector>

#include "../tests/face_swap/face_fixtures.h"
#include "face_swap/face_detect.h"
#include "image/codec.h"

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

void BM_FaceDetection_HaarCascadePeer(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::CascadeClassifier cascade;
  if (!cascade.load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml")) {
    state.SkipWithError("haarcascade_frontalface_default.xml (opencv-data) not found");
    return;
  }
  const auto& bytes = photo();
  std::size_t faces = 0;
  for (auto _ : state) {
    auto rgba = image::decode(bytes).value();
    cv::Mat grey(static_cast<int>(rgba.height), static_cast<int>(rgba.width), CV_8UC1);
    for (std::uint32_t y = 0; y < rgba.height; ++y) {
      const std::uint8_t* s = rgba.row(y);
      auto* d = grey.ptr<std::uint8_t>(static_cast<int>(y));
      for (std::uint32_t x = 0; x < rgba.width; ++x, s += 4)
        d[x] = static_cast<std::uint8_t>((77u * s[0] + 150u * s[1] + 29u * s[2] + 128u) >> 8);
    }
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(40, 40));
    faces = found.size();
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_FaceDetection_HaarCascadePeer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
