#pragma once
// V4L2 webcams: the capture nodes under /dev, named by ids that carry the USB vendor, product and
// interface (the same ids the PTZ helper gives), streaming MJPEG or YUYV through memory-mapped
// buffers of which only the newest frame is handed out.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/capture.h"

namespace platform::v4l2 {

struct Node {
  std::filesystem::path path;  // /dev/videoN
  std::string id;
  std::string name;
};

// The capture nodes (metadata and output nodes left out), in node-number order.
std::vector<Node> list_nodes(const std::filesystem::path& dev_root = "/dev",
                             const std::filesystem::path& sysfs_root = "/sys");

// The id of a node: the USB device id when the node sits on USB, else the node's path.
std::string node_id(const std::filesystem::path& sysfs_root, const std::filesystem::path& node_path);

core::Result<std::unique_ptr<CaptureDevice>> open_node(const std::filesystem::path& node_path);

// Of the formats a node offers at one size, the one to stream: MJPEG before YUYV.
enum class Fourcc { Mjpeg, Yuyv, Other };
Fourcc choose_format(const std::vector<Fourcc>& offered);

}  // namespace platform::v4l2
