#pragma once
// A camera made of arithmetic: a moving pattern with the frame counter drawn in, at chosen sizes
// and rate, with faults on request. Listed only when BOOTHDESK_SYNTHETIC_CAMERA is set; its value
// is a ';'-separated list of settings (an empty value or "1" takes the defaults):
//   name=Synthetic Camera      the listed name
//   sizes=1280x720,1920x1080   offered sizes; the first is the starting size
//   fps=30                     frame rate
//   format=yuyv|rgba|mjpeg     pixel format of the frames (mjpeg: quality 80, 4:2:2, as webcams send)
//   fail=start                 starting the stream fails
//   stall_after=N              no frame after the N-th
//   usb=2e1a:4c01:00           vendor:product:interface (hex); the id then carries them
//   picture=PATH               a still (PNG, JPEG or WebP) shown whole in every frame, under the
//                              counter, in place of the pattern (for the face modes)
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "image/image.h"
#include "platform/capture.h"

namespace platform {

struct SyntheticConfig {
  std::string name = "Synthetic Camera";
  std::vector<FrameSize> sizes{{1280, 720}, {1920, 1080}, {640, 480}, {3840, 2160}};
  std::uint32_t fps = 30;
  PixelFormat format = PixelFormat::Yuyv;
  bool fail_start = false;
  std::optional<std::uint64_t> stall_after;
  std::optional<unsigned> usb_vendor, usb_product, usb_interface;
  std::optional<std::filesystem::path> picture;
};

inline constexpr const char* kSyntheticCameraVar = "BOOTHDESK_SYNTHETIC_CAMERA";

core::Result<SyntheticConfig> parse_synthetic_config(std::string_view text);
// The configuration from the environment, or nothing when the variable is not set.
std::optional<core::Result<SyntheticConfig>> synthetic_config_from_env();

std::string synthetic_device_id(const SyntheticConfig& config);

std::unique_ptr<CaptureDevice> make_synthetic_camera(SyntheticConfig config);

// One frame of the pattern (used by the camera and by tests): frame `index` at that size. With a
// still of exactly that size, its pixels replace the pattern below the counter.
CaptureFrame synthetic_frame(FrameSize size, PixelFormat format, std::uint64_t index,
                             const image::RgbaImage* still = nullptr);
// The picture file fitted whole into the frame size (aspect kept, grey bars), or the read or
// decode failure.
core::Result<image::RgbaImage> synthetic_still(const std::filesystem::path& picture, FrameSize size);

// Reads back the counter that synthetic_frame() writes into the frame's top-left corner.
std::optional<std::uint64_t> synthetic_frame_counter(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace platform
