#include "platform/capture.h"

#include "platform/synthetic_camera.h"
#include "platform/v4l2.h"

namespace platform {

core::Result<std::vector<VideoDevice>> list_video_devices(std::chrono::milliseconds timeout) {
  return run_with_deadline<std::vector<VideoDevice>>(
      []() -> core::Result<std::vector<VideoDevice>> {
        std::vector<VideoDevice> out;
        for (auto& n : v4l2::list_nodes()) out.push_back({std::move(n.id), std::move(n.name)});
        if (auto synthetic = synthetic_config_from_env()) {
          if (!*synthetic) return std::unexpected(synthetic->error());
          out.push_back({synthetic_device_id(**synthetic), (*synthetic)->name});
        }
        return out;
      },
      timeout, "Camera enumeration did not finish in time");
}

core::Result<std::unique_ptr<CaptureDevice>> open_capture_device(const std::optional<std::string>& id) {
  auto synthetic = synthetic_config_from_env();
  if (synthetic && !*synthetic) return std::unexpected(synthetic->error());
  if (!id) {
    if (synthetic) return make_synthetic_camera(**synthetic);
    auto nodes = v4l2::list_nodes();
    if (nodes.empty()) return core::fail_other("No camera found");
    return v4l2::open_node(nodes.front().path);
  }
  if (synthetic && *id == synthetic_device_id(**synthetic)) return make_synthetic_camera(**synthetic);
  for (const auto& n : v4l2::list_nodes()) {
    if (n.id == *id) return v4l2::open_node(n.path);
  }
  return core::fail_other("The selected camera is not connected");
}

}  // namespace platform
