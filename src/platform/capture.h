#pragma once
// Video capture devices behind one small interface that hands out only the newest frame:
// V4L2 webcams, and the synthetic camera listed when BOOTHDESK_SYNTHETIC_CAMERA is set.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

enum class PixelFormat { Rgba, Yuyv, Mjpeg };

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const FrameSize&) const = default;
};

struct CaptureFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba;
  std::vector<std::uint8_t> data;  // RGBA rows, YUYV rows (2 bytes a pixel) or one JPEG
  std::uint64_t sequence = 0;      // counts every frame the device produced, skipped ones included
};

struct VideoDevice {
  std::string id;  // stable: carries the USB vendor, product and interface for USB devices
  std::string name;
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // The frame sizes the device offers, in its own order.
  virtual std::vector<FrameSize> sizes() = 0;
  // Starts streaming at the size (nothing: the device's current size).
  virtual core::Status start(std::optional<FrameSize> size) = 0;
  // The newest frame that was not handed out yet; older waiting frames are dropped. Waits at most
  // `wait` for one; nothing when none came.
  virtual core::Result<std::optional<CaptureFrame>> newest_frame(std::chrono::milliseconds wait) = 0;
  virtual void stop() = 0;
};

// Every capture device: V4L2 nodes, then the synthetic camera when it is enabled. The listing is
// abandoned with an error when it takes longer than `timeout`.
core::Result<std::vector<VideoDevice>> list_video_devices(std::chrono::milliseconds timeout);

// Opens the device with that id; nothing: the default device (the synthetic camera when enabled,
// else the first V4L2 capture node).
core::Result<std::unique_ptr<CaptureDevice>> open_capture_device(const std::optional<std::string>& id);

// Runs `body` on its own thread and waits at most `timeout` for it. On time-out the thread is left
// to finish on its own (it owns everything it touches) and `timeout_text` is returned.
template <class T, class F>
core::Result<T> run_with_deadline(F body, std::chrono::milliseconds timeout, const std::string& timeout_text);

}  // namespace platform

#include "platform/capture_deadline.inl"
