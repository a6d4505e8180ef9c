// The live view's MJPEG path on one file, for comparing it with other decoders on the very same
// frame (bench/mjpeg-vs-tjbench):
//
//   mjpeg_preview write FILE [420|422] [WxH]  writes the photo-like webcam frame (quality 80,
//                                        1920 × 1080 unless WxH is given)
//   mjpeg_preview time FILE SECONDS      turns FILE into the 640 × 360 live frame over and over for
//                                        SECONDS (after a second's warm-up) and prints the mean
//                                        milliseconds a frame: "ms_per_frame 1.234"
//   mjpeg_preview after FILE BAD SECONDS the same, after the thread met one frame BAD that its
//                                        decoder refuses (its decode must fail)
//   mjpeg_preview show FILE OUT.png      writes the live frame of FILE, to look at
//   mjpeg_preview yuyv SECONDS           the same timing for a 1920 × 1080 YUYV frame
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "../tests/photo_test_support.h"

#include "camera/camera_frame.h"
#include "image/codec.h"
#include "platform/capture.h"
#include "platform/synthetic_camera.h"

namespace {

int usage() {
  std::fputs(
      "usage: mjpeg_preview write FILE [420|422] [WxH] | time FILE SECONDS | after FILE BAD SECONDS | show FILE OUT.png"
      " | yuyv SECONDS\n",
      stderr);
  return 2;
}

bool read_file(const char* path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

platform::CaptureFrame mjpeg_frame(std::vector<std::uint8_t> bytes) {
  platform::CaptureFrame frame;
  frame.format = platform::PixelFormat::Mjpeg;
  frame.width = 1920;
  frame.height = 1080;
  frame.data = std::move(bytes);
  return frame;
}

// Mean milliseconds a live frame over `seconds`, after a second's warm-up (and after the frame
// `bad_first`, when given, was refused).
double ms_per_frame(const platform::CaptureFrame& frame, double seconds,
                    const platform::CaptureFrame* bad_first = nullptr) {
  using clock = std::chrono::steady_clock;
  auto run_for = [&](double s) {
    const auto end = clock::now() + std::chrono::duration<double>(s);
    std::size_t n = 0;
    const auto start = clock::now();
    auto now = start;
    do {
      auto preview = camera::capture_frame_to_preview(frame);
      if (!preview) {
        std::fprintf(stderr, "decode failed: %s\n", preview.error().text.c_str());
        std::exit(1);
      }
      ++n;
      now = clock::now();
    } while (now < end);
    return std::chrono::duration<double, std::milli>(now - start).count() / static_cast<double>(n);
  };
  run_for(1.0);
  if (bad_first && camera::capture_frame_to_preview(*bad_first)) {
    std::fputs("the bad frame was decoded\n", stderr);
    std::exit(1);
  }
  return run_for(seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  if (verb == "write") {
    const std::string layout = argc > 3 ? argv[3] : "422";
    if (layout != "420" && layout != "422") return usage();
    unsigned w = 1920, h = 1080;
    if (argc > 4 && (std::sscanf(argv[4], "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 8192 || h > 8192))
      return usage();
    const auto chroma = layout == "420" ? image::Chroma::Half420 : image::Chroma::Half422;
    const auto bytes = photo_test::photo_like_mjpeg(w, h, chroma);
    if (!write_file(argv[2], bytes)) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    fmt::print("wrote {} ({} bytes, {}x{}, quality 80, 4:{})\n", argv[2], bytes.size(), w, h,
               layout == "420" ? "2:0" : "2:2");
    return 0;
  }
  if (verb == "yuyv") {
    const auto frame = platform::synthetic_frame({1920, 1080}, platform::PixelFormat::Yuyv, 7);
    fmt::print("ms_per_frame {:.4f}\n", ms_per_frame(frame, std::atof(argv[2])));
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  if (!read_file(argv[2], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const platform::CaptureFrame frame = mjpeg_frame(std::move(bytes));
  if (verb == "time" && argc == 4) {
    fmt::print("ms_per_frame {:.4f}\n", ms_per_frame(frame, std::atof(argv[3])));
    return 0;
  }
  if (verb == "after" && argc == 5) {
    std::vector<std::uint8_t> bad;
    if (!read_file(argv[3], bad)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 1;
    }
    const platform::CaptureFrame bad_frame = mjpeg_frame(std::move(bad));
    fmt::print("ms_per_frame {:.4f}\n", ms_per_frame(frame, std::atof(argv[4]), &bad_frame));
    return 0;
  }
  if (verb == "show" && argc == 4) {
    auto preview = camera::capture_frame_to_preview(frame);
    if (!preview) {
      std::fprintf(stderr, "decode failed: %s\n", preview.error().text.c_str());
      return 1;
    }
    image::RgbaImage img;
    img.width = preview->width;
    img.height = preview->height;
    img.pixels = std::move(preview->pixels);
    auto png = image::encode_png(img);
    if (!png || !write_file(argv[3], *png)) {
      std::fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
    fmt::print("wrote {} ({}x{})\n", argv[3], img.width, img.height);
    return 0;
  }
  return usage();
}
