// Face detection on the 1920 × 1080 portrait photos (one face, two faces), decode included, paired in
// one process with OpenCV's Haar cascade (haarcascade_frontalface_default.xml, scale 1.1,
// 3 neighbours, faces from 40 px) on the same photo decoded the same way, one thread each. Each
// round runs ours and the cascade back to back, alternating which goes first; a pair's ratio is
// ours over the cascade's processor time on the thread (what the machine's other work does not
// stretch), with the wall-time ratio beside it. Prints the median ratio with its min–max and the
// load average for each photo, and the process's first detection beside the later ones; exits 1 when
// a median is above the goal (0.5).
//
//   build/bench/face_detect_pair [ROUNDS]
#include <time.h>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/face_swap/face_fixtures.h"
#include "faces/face_detect.h"
#include "image/codec.h"
#include "pair_stats.h"

namespace {

constexpr double kGoal = 0.5;
constexpr const char* kCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Timing {
  double cpu = 0, wall = 0;
};

template <class F>
Timing timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  const double c0 = thread_seconds();
  f();
  return {thread_seconds() - c0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

using pair_stats::load_average;
using pair_stats::median;

std::size_t ours(const std::vector<std::uint8_t>& bytes) {
  auto found = face_swap::detect_faces(bytes);
  if (!found) {
    std::fprintf(stderr, "face_detect_pair: %s\n", found.error().message.c_str());
    std::exit(2);
  }
  return found->faces.size();
}

std::size_t haar(cv::CascadeClassifier& cascade, const std::vector<std::uint8_t>& bytes) {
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
  return found.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  cv::setNumThreads(1);
  cv::CascadeClassifier cascade;
  if (!cascade.load(kCascade)) {
    std::fprintf(stderr, "face_detect_pair: %s not found (opencv-data)\n", kCascade);
    return 2;
  }
  struct Photo {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Photo photos[] = {{"one face, 1920 x 1080", face_fixtures::one_person(BOOTHDESK_TEST_DATA_DIR)},
                          {"two faces, 1920 x 1080", face_fixtures::two_people(BOOTHDESK_TEST_DATA_DIR)}};
  bool met = true;
  // The process's first detection (this thread's detector made from the carried model), beside the
  // later ones' median below: what a guest's first Face Swap waits for.
  const Timing first = timed([&] { ours(photos[0].bytes); });
  for (const Photo& p : photos) {
    // One untimed run of each: this thread's detector is made and both have the photo in the caches.
    const std::size_t our_faces = ours(p.bytes), their_faces = haar(cascade, p.bytes);
    std::vector<double> ratio, wall_ratio, our_cpu, their_cpu;
    for (int i = 0; i < rounds; ++i) {
      Timing a, b;
      if (i % 2 == 0) {
        a = timed([&] { ours(p.bytes); });
        b = timed([&] { haar(cascade, p.bytes); });
      } else {
        b = timed([&] { haar(cascade, p.bytes); });
        a = timed([&] { ours(p.bytes); });
      }
      ratio.push_back(a.cpu / b.cpu);
      wall_ratio.push_back(a.wall / b.wall);
      our_cpu.push_back(a.cpu);
      their_cpu.push_back(b.cpu);
    }
    const double r = median(ratio);
    const bool ok = r <= kGoal;
    met = met && ok;
    std::printf(
        "Face detection, %-22s ratio %.3f (min %.3f, max %.3f; %d pairs; wall ratio %.3f)  ours %.1f ms  Haar %.1f ms "
        "on the core  faces %zu / %zu  goal <= %.1f %s  load %s\n",
        p.name, r, *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()), rounds,
        median(wall_ratio), median(our_cpu) * 1e3, median(their_cpu) * 1e3, our_faces, their_faces, kGoal,
        ok ? "met" : "MISSED", load_average().c_str());
    if (&p == &photos[0])
      std::printf("Face detection, the process's first  %.1f ms on the core (%.1f ms wall), later ones %.1f ms\n",
                  first.cpu * 1e3, first.wall * 1e3, median(our_cpu) * 1e3);
  }
  return met ? 0 : 1;
}
