// The uvc:: surface: picks the backend and forwards to it.
#include "uvc.h"

#include <thread>

#include "device.h"
#include "simulated.h"

namespace uvc {

namespace {

std::unique_ptr<detail::Device> open_device(const UVCCameraInfo& camera) {
  if (auto state = simulated::state_file()) return simulated::open(*state, camera);
  return detail::v4l2_open(camera);
}

template <class F>
bool with(const std::unique_ptr<detail::Device>& device, F&& f) {
  return device && f(*device);
}

}  // namespace

bool GetUVCCameraList(std::vector<UVCCameraInfo>& cameras) {
  cameras.clear();
  if (auto state = simulated::state_file()) return simulated::list(*state, cameras);
  return detail::v4l2_list(cameras);
}

void Wait(std::chrono::milliseconds duration) {
  if (auto state = simulated::state_file(); state && simulated::virtual_clock()) {
    simulated::advance_clock(*state, duration);
    return;
  }
  std::this_thread::sleep_for(duration);
}

// ---- UVCCameraController ----

UVCCameraController::UVCCameraController(const UVCCameraInfo& camera) : device_(open_device(camera)) {}
UVCCameraController::~UVCCameraController() = default;

bool UVCCameraController::GetZoomAbsoluteRange(CameraControlInfo& range) {
  return with(device_, [&](detail::Device& d) { return d.range(detail::Control::Zoom, range); });
}
bool UVCCameraController::GetZoomAbsolute(int32_t& value) {
  return with(device_, [&](detail::Device& d) { return d.get(detail::Control::Zoom, value); });
}
bool UVCCameraController::SetZoomAbsolute(int32_t value) {
  return with(device_, [&](detail::Device& d) { return d.set(detail::Control::Zoom, value); });
}
bool UVCCameraController::GetWhitebalanceTemperatureRange(CameraControlInfo& range) {
  return with(device_, [&](detail::Device& d) { return d.range(detail::Control::WhiteBalanceTemperature, range); });
}
bool UVCCameraController::GetWhitebalanceTemperatureMode(uint8_t& mode) {
  int32_t v = 0;
  if (!with(device_, [&](detail::Device& d) { return d.get(detail::Control::WhiteBalanceAuto, v); })) return false;
  if (v < 0 || v > 255) return false;
  mode = static_cast<uint8_t>(v);
  return true;
}
bool UVCCameraController::SetWhitebalanceTemperatureMode(uint8_t mode) {
  return with(device_, [&](detail::Device& d) { return d.set(detail::Control::WhiteBalanceAuto, mode); });
}
bool UVCCameraController::GetWhitebalanceTemperatureValue(uint16_t& value) {
  int32_t v = 0;
  if (!with(device_, [&](detail::Device& d) { return d.get(detail::Control::WhiteBalanceTemperature, v); }))
    return false;
  if (v < 0 || v > 65535) return false;
  value = static_cast<uint16_t>(v);
  return true;
}
bool UVCCameraController::SetWhitebalanceTemperatureValue(uint16_t value) {
  return with(device_, [&](detail::Device& d) { return d.set(detail::Control::WhiteBalanceTemperature, value); });
}
bool UVCCameraController::GetExposureAbsoluteRange(CameraControlInfo& range) {
  return with(device_, [&](detail::Device& d) { return d.range(detail::Control::ExposureAbsolute, range); });
}
bool UVCCameraController::GetExposureMode(uint8_t& mode) {
  int32_t v = 0;
  if (!with(device_, [&](detail::Device& d) { return d.get(detail::Control::ExposureAuto, v); })) return false;
  if (v < 0 || v > 255) return false;
  mode = static_cast<uint8_t>(v);
  return true;
}
bool UVCCameraController::SetExposureMode(uint8_t mode) {
  return with(device_, [&](detail::Device& d) { return d.set(detail::Control::ExposureAuto, mode); });
}
bool UVCCameraController::GetExposureAbsolute(int32_t& value) {
  return with(device_, [&](detail::Device& d) { return d.get(detail::Control::ExposureAbsolute, value); });
}
bool UVCCameraController::SetExposureAbsolute(int32_t value) {
  return with(device_, [&](detail::Device& d) { return d.set(detail::Control::ExposureAbsolute, value); });
}

// ---- UVCCameraExtendController ----

UVCCameraExtendController::UVCCameraExtendController(const UVCCameraInfo& camera) : device_(open_device(camera)) {}
UVCCameraExtendController::~UVCCameraExtendController() = default;

bool UVCCameraExtendController::GetExtendFuncStatus(ExtendStatus& status) {
  return with(device_, [&](detail::Device& d) { return d.extend_status(status); });
}
bool UVCCameraExtendController::EnableExtendFuncWork(ExtendFuction function, bool enable) {
  return with(device_, [&](detail::Device& d) { return d.set_extend(function, enable); });
}
bool UVCCameraExtendController::GetGestureStatus(GestureStatus& status) {
  return with(device_, [&](detail::Device& d) { return d.gesture_status(status); });
}
bool UVCCameraExtendController::EnableGestureWork(Gesture gesture, bool enable) {
  return with(device_, [&](detail::Device& d) { return d.set_gesture(gesture, enable); });
}
bool UVCCameraExtendController::EnableAllGesture(bool enable) {
  return with(device_, [&](detail::Device& d) { return d.set_all_gestures(enable); });
}
bool UVCCameraExtendController::GetVideoMode(VideoMode& mode, VideoModeAuxiliaryData& aux) {
  aux = VideoModeAuxiliaryData{};
  return with(device_, [&](detail::Device& d) { return d.video_mode(mode); });
}
bool UVCCameraExtendController::SetVideoMode(VideoMode mode, const VideoModeAuxiliaryData&) {
  return with(device_, [&](detail::Device& d) { return d.set_video_mode(mode); });
}
bool UVCCameraExtendController::GetSerialNumber(std::string& serial) {
  return with(device_, [&](detail::Device& d) { return d.serial_number(serial); });
}
bool UVCCameraExtendController::SwitchNormalMode() {
  return with(device_, [&](detail::Device& d) { return d.switch_normal_mode(); });
}

}  // namespace uvc
