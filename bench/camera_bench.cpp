// The live frame path from the capture thread to the texture: one 1920 × 1080 camera frame
// converted and reduced to at most 640 × 480 RGBA, on one core. MJPEG on a photo-like frame at a
// webcam's quality (4:2:2 and 4:2:0) as well as on the test pattern, which compresses far better
// and so decodes faster than a real scene. And the in-app video preview: one
// 1920 × 1080 frame of an MPEG-4 video decoded to RGBA (it must fit well inside the 33 ms between frames).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "../tests/photo_test_support.h"
#include "../tests/video_test_support.h"

#include "camera/camera_frame.h"
#include "camera/camera_jpeg.h"
#include "platform/synthetic_camera.h"
#include "results/video_preview.h"

namespace {

platform::CaptureFrame mjpeg_frame() {
  auto rgba = platform::synthetic_frame({1920, 1080}, platform::PixelFormat::Rgba, 7);
  camera::PreviewFrame f{rgba.width, rgba.height, std::move(rgba.data)};
  platform::CaptureFrame out;
  out.width = 1920;
  out.height = 1080;
  out.format = platform::PixelFormat::Mjpeg;
  out.data = camera::jpeg::encode(f, 85).value();
  return out;
}

platform::CaptureFrame photo_frame(image::Chroma chroma) {
  platform::CaptureFrame out;
  out.width = 1920;
  out.height = 1080;
  out.format = platform::PixelFormat::Mjpeg;
  out.data = photo_test::photo_like_mjpeg(1920, 1080, chroma);
  return out;
}

void run(benchmark::State& state, const platform::CaptureFrame& frame) {
  for (auto _ : state) {
    auto preview = camera::capture_frame_to_preview(frame);
    benchmark::DoNotOptimize(preview);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CameraFrameYuyv1080ToPreview(benchmark::State& state) {
  run(state, platform::synthetic_frame({1920, 1080}, platform::PixelFormat::Yuyv, 7));
}
void BM_CameraFrameMjpeg1080ToPreview(benchmark::State& state) { run(state, mjpeg_frame()); }
void BM_CameraFrameMjpegPhoto422_1080ToPreview(benchmark::State& state) {
  run(state, photo_frame(image::Chroma::Half422));
}
void BM_CameraFrameMjpegPhoto420_1080ToPreview(benchmark::State& state) {
  run(state, photo_frame(image::Chroma::Half420));
}
void BM_CameraFrameRgba1080ToPreview(benchmark::State& state) {
  run(state, platform::synthetic_frame({1920, 1080}, platform::PixelFormat::Rgba, 7));
}
void BM_CameraFrameHelperJpeg1024ToPreview(benchmark::State& state) {
  // A helper live-view frame: decode a 1024 × 680 JPEG and fit it into 640 × 480.
  auto rgba = platform::synthetic_frame({1024, 680}, platform::PixelFormat::Rgba, 3);
  camera::PreviewFrame f{rgba.width, rgba.height, std::move(rgba.data)};
  auto bytes = camera::jpeg::encode(f, 85).value();
  for (auto _ : state) {
    auto out = camera::jpeg::decode_preview(bytes, camera::kPreviewMaxWidth, camera::kPreviewMaxHeight,
                                            camera::jpeg::PreviewFit::Always);
    benchmark::DoNotOptimize(out);
  }
}

void BM_VideoFrame1080ToRgba(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / ("boothdesk-bench-" + std::to_string(::getpid()) + ".mp4");
  video_test::write_mp4(path, 1920, 1080, 25, [](int i, AVFrame& f) {
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) f.data[0][y * f.linesize[0] + x] = static_cast<std::uint8_t>(x + y + 8 * i);
  });
  auto reader = video_preview::open_video_reader(path).value();
  for (auto _ : state) {
    auto frame = video_preview::read_video_frame(reader).value();
    if (!frame) {
      state.PauseTiming();
      reader = video_preview::open_video_reader(path).value();
      state.ResumeTiming();
      continue;
    }
    benchmark::DoNotOptimize(frame);
  }
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_CameraFrameYuyv1080ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFrameMjpeg1080ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFrameMjpegPhoto422_1080ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFrameMjpegPhoto420_1080ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFrameRgba1080ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraFrameHelperJpeg1024ToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoFrame1080ToRgba)->Unit(benchmark::kMillisecond);
