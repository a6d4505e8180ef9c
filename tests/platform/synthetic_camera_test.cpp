// The synthetic camera: its settings, its ids, its moving pattern and counter, and its faults.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "camera/camera_frame.h"
#include "platform/synthetic_camera.h"

using platform::FrameSize;
using platform::PixelFormat;

// Covers the whole path from a settings string to a camera description, and the device id derived
// from it. Sizes keep the order in which they were written, and blanks around the separators are
// accepted.
TEST(SyntheticCamera, Settings) {
  auto d = platform::parse_synthetic_config("").value();
  EXPECT_EQ(d.sizes.front(), (FrameSize{1280, 720}));
  auto c = platform::parse_synthetic_config(
               "name=Insta360 Link; sizes=1920x1080,640x480; fps=15; format=rgba; "
               "fail=start; stall_after=4; usb=2e1a:4c01:00")
               .value();
  EXPECT_EQ(c.name, "Insta360 Link");
  EXPECT_EQ(c.sizes, (std::vector<FrameSize>{{1920, 1080}, {640, 480}}));
  EXPECT_EQ(c.fps, 15u);
  EXPECT_EQ(c.format, PixelFormat::Rgba);
  EXPECT_TRUE(c.fail_start);
  EXPECT_EQ(c.stall_after, 4u);
  // The three parts of `usb=2e1a:4c01:00` come back as vendor, product and interface of the key,
  // in that order.
  EXPECT_EQ(camera::usb_device_key(platform::synthetic_device_id(c)), "usb\\vid_2e1a&pid_4c01&mi_00");
  EXPECT_FALSE(camera::usb_device_key(platform::synthetic_device_id(d)).has_value());
  EXPECT_EQ(platform::parse_synthetic_config("format=mjpeg").value().format, PixelFormat::Mjpeg);
  // One bad setting fails the whole parse instead of being skipped: a size without a height, a
  // rate of 0, an unknown key, or a key with no value.
  for (const char* bad :
       {"sizes=1920", "fps=0", "format=nv12", "fail=later", "usb=zz:1", "colour=red", "stall_after"}) {
    EXPECT_FALSE(platform::parse_synthetic_config(bad).has_value()) << bad;
  }
}

// The counter is read back from the preview's pixels, so it has to survive both the format
// conversion, lossy for MJPEG, and the shrink from 1920x1080 to 640x360, a factor of 3.
TEST(SyntheticCamera, FramesMoveAndCarryTheirCounter) {
  for (auto format : {PixelFormat::Yuyv, PixelFormat::Rgba, PixelFormat::Mjpeg}) {
    auto a = platform::synthetic_frame({1920, 1080}, format, 41);
    auto b = platform::synthetic_frame({1920, 1080}, format, 42);
    EXPECT_NE(a.data, b.data);
    for (auto* f : {&a, &b}) {
      platform::CaptureFrame copy = *f;
      auto preview = camera::capture_frame_to_preview(copy).value();
      EXPECT_EQ(preview.width, 640u);
      EXPECT_EQ(preview.height, 360u);
      EXPECT_EQ(platform::synthetic_frame_counter(preview.pixels, preview.width, preview.height), f->sequence);
    }
  }
}

TEST(SyntheticCamera, StreamsNewestFramesAndStalls) {
  auto config = platform::parse_synthetic_config("sizes=320x240;fps=200;stall_after=5").value();
  auto cam = platform::make_synthetic_camera(config);
  EXPECT_FALSE(cam->newest_frame(std::chrono::milliseconds(0)).has_value());  // not started
  EXPECT_FALSE(cam->start(FrameSize{640, 480}).has_value());                  // not offered
  ASSERT_TRUE(cam->start(std::nullopt).has_value());
  std::uint64_t last = 0;
  int got = 0;
  for (int i = 0; i < 20; ++i) {
    // Having no new frame within the wait is a success that holds nothing, not an error.
    auto f = cam->newest_frame(std::chrono::milliseconds(50)).value();
    if (!f) continue;
    // The first frame has no predecessor; comparing it with the initial 0 would fail if numbering
    // began at 0.
    if (got > 0) {
      EXPECT_GT(f->sequence, last);
    }
    last = f->sequence;
    ++got;
  }
  // Frames are due about 5 ms apart at 200 fps, and `stall_after=5` ends them, so the remaining
  // rounds come back empty.
  EXPECT_EQ(got, 5);
  auto failing = platform::make_synthetic_camera(platform::parse_synthetic_config("fail=start").value());
  EXPECT_EQ(failing->start(std::nullopt).error().text, "Synthetic camera failed to start");
}
