#pragma once
// Finding the cameras of the V4L2 backend in sysfs. No device is opened here, so this runs on a
// fake sysfs tree in tests.
#include <filesystem>
#include <string>
#include <vector>

namespace uvc::v4l2 {

// USB vendor whose cameras ptzbridge drives.
inline constexpr unsigned kCameraVendor = 0x2e1a;

struct Roots {
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path dev = "/dev";
};

// "/sys" and "/dev", or PTZBRIDGE_SYSFS_ROOT and PTZBRIDGE_DEV_ROOT when set.
Roots default_roots();

struct Node {
  std::string node;       // "video0"
  std::string name;       // the driver's card name
  std::string device_id;  // usb_device_id form
  std::filesystem::path usb_dir;
};

// The capture nodes of USB cameras of `vendor`: entries of <sysfs>/class/video4linux whose
// device is a USB interface, first node of that interface only ("index" 0: a UVC camera also has
// a metadata node), one per device id, in node-number order. A missing video4linux folder is an
// empty list.
std::vector<Node> enumerate(const Roots& roots, unsigned vendor = kCameraVendor);

}  // namespace uvc::v4l2
