#pragma once
// One way to name a USB video device, shared by boothdesk's webcam list and ptzbridge, so that a
// webcam can be matched to the PTZ camera behind it.
//
// The device id has the shape of a Windows device path:
//
//   \\?\usb#vid_2e1a&pid_4c01&mi_00#1-2.3#{e5323777-f976-4f5b-9b55-b94699c46e44}\global
//
//  - vid_ / pid_: idVendor and idProduct, four lower-case hexadecimal digits each;
//  - mi_: bInterfaceNumber of the video control interface, two lower-case hexadecimal digits;
//  - the instance: the USB port path of the device (sysfs name, for example "1-2.3"), which tells
//    two cameras of the same model apart while they stay on their ports.
//
// Lower-casing it and turning '#' into '\' gives "\\?\usb\vid_2e1a&pid_4c01&mi_00\1-2.3\...", so
// the USB key of a camera id (usb\vid_…&pid_…&mi_…) comes out the same for the webcam and for
// ptzbridge. The functions below are the stable interface for both programs: do not build or
// take apart these ids anywhere else.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace usb_device_id {

struct UsbIdentity {
  unsigned vendor = 0;     // idVendor (16 bits)
  unsigned product = 0;    // idProduct (16 bits)
  unsigned interface = 0;  // bInterfaceNumber of the video control interface (8 bits)
  std::string instance;    // the USB port path (for example "1-2.3"), unique per attached device

  bool operator==(const UsbIdentity&) const = default;
};

// The device id of an identity. The instance must not hold '#', '\' or control bytes
// (port paths never do); such bytes are replaced by '_'.
std::string format(const UsbIdentity& id);

// The identity inside a device id made by `format` (case of the hexadecimal digits ignored);
// nothing for any other text.
std::optional<UsbIdentity> parse(std::string_view device_id);

// The identity of a V4L2 node ("video0") from sysfs: <sysfs_root>/class/video4linux/<node>/device
// leads to the USB interface the node belongs to (bInterfaceNumber) inside its USB device
// (idVendor, idProduct; the device's directory name is the port path). Nothing when the node is
// not on USB or sysfs does not say. `sysfs_root` is "/sys" on a real system; tests pass a tree
// of their own.
std::optional<UsbIdentity> identity_for_video_node(const std::filesystem::path& sysfs_root, std::string_view node);

// format(identity_for_video_node(...)), or nothing.
std::optional<std::string> device_id_for_video_node(const std::filesystem::path& sysfs_root, std::string_view node);

// The sysfs directory of the USB device (the parent of the interface) of a V4L2 node, where its
// "serial", "product" and "descriptors" attributes live; nothing when the node is not on USB.
std::optional<std::filesystem::path> usb_device_dir_for_video_node(const std::filesystem::path& sysfs_root,
                                                                   std::string_view node);

}  // namespace usb_device_id
