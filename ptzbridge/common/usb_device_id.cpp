#include "usb_device_id.h"

#include <cstdio>

namespace usb_device_id {

std::string format(const UsbIdentity& id) {
  char head[64];
  std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x&mi_%02x#", id.vendor & 0xffff, id.product & 0xffff,
                id.interface & 0xff);
  return std::string(head) + id.instance + "#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global";
}

}  // namespace usb_device_id
