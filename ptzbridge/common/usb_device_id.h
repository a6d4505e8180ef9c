#pragma once
// One way to name a USB video device, shared by boothdesk's webcam list and ptzbridge,
// so that a webcam can be matched to the PTZ camera behind it.
#include <string>

namespace usb_device_id {

struct UsbIdentity {
  unsigned vendor = 0;      // idVendor
  unsigned product = 0;     // idProduct
  unsigned interface = 0;   // bInterfaceNumber of the video control interface
  std::string instance;     // the USB port path (for example "1-2.3"), unique per attached device
};

// "\\?\usb#vid_2e1a&pid_4c01&mi_00#1-2.3#{e5323777-f976-4f5b-9b55-b94699c46e44}\global"
std::string format(const UsbIdentity& id);

}  // namespace usb_device_id
