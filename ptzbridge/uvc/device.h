/*
 * Sets out what a camera backend must offer: integer controls with their ranges, switches for
 * extension functions and gestures, the video mode, the serial number and the return to normal
 * mode. The calls report success as a bool and hand data back through reference parameters, so a
 * caller must test the result before using the value.
 */
#pragma once
// The one small interface both backends implement; the controllers forward to it.
#include <memory>

#include "uvc.h"

namespace uvc::detail {

enum class Control {
  Zoom,
  WhiteBalanceAuto,  // 1 automatic, 0 manual
  WhiteBalanceTemperature,
  ExposureAuto,  // 1 automatic, 0 manual
  ExposureAbsolute,
};

class Device {
 public:
  // Virtual because backends are owned and deleted through unique_ptr<Device>.
  virtual ~Device() = default;
  virtual bool range(Control control, CameraControlInfo& range) = 0;
  virtual bool get(Control control, int32_t& value) = 0;
  virtual bool set(Control control, int32_t value) = 0;
  virtual bool extend_status(ExtendStatus& status) = 0;
  virtual bool set_extend(ExtendFuction function, bool enable) = 0;
  virtual bool gesture_status(GestureStatus& status) = 0;
  virtual bool set_gesture(Gesture gesture, bool enable) = 0;
  virtual bool set_all_gestures(bool enable) = 0;
  virtual bool video_mode(VideoMode& mode) = 0;
  virtual bool set_video_mode(VideoMode mode) = 0;
  virtual bool serial_number(std::string& serial) = 0;
  virtual bool switch_normal_mode() = 0;
};

// V4L2 backend (v4l2_device.cpp).
bool v4l2_list(std::vector<UVCCameraInfo>& cameras);
std::unique_ptr<Device> v4l2_open(const UVCCameraInfo& camera);

}  // namespace uvc::detail
