#pragma once
// Our camera-control layer for USB PTZ cameras. Two backends sit behind it:
//  - V4L2 (the default): the USB capture nodes under /sys/class/video4linux, standard controls
//    for zoom and white balance, UVC extension-unit queries for the vendor functions;
//  - a simulated camera for tests, chosen only by PTZBRIDGE_SIMULATED_CAMERAS=<state file>
//    (see simulated.h for the state file).
// Every operation returns true on success. A vendor function the camera does not offer is left
// out of the status maps.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uvc {

// One attached camera.
struct UVCCameraInfo {
  std::string name;       // display name
  std::string device_id;  // usb_device_id form
  // Where the backend finds the camera again; not for callers.
  std::string node;        // V4L2: "video0"
  std::string usb_dir;     // V4L2: sysfs directory of the USB device
  int sim_index = -1;      // simulated: index in the state file
  int sim_generation = 0;  // simulated: bumped when the camera restarts
};

// A control's range; the first three members are min, max and step.
struct CameraControlInfo {
  int32_t min = 0;
  int32_t max = 0;
  int32_t step = 0;
  int32_t default_value = 0;
};

// Vendor extension functions (the keys of the extension status map).
enum class ExtendFuction : int {
  AIZoom = 0,
  Mirror = 3,
  GestureControl = 4,   // master switch of gesture control
  StartupSettings = 6,  // the camera applies its stored settings at power-up
};

// Individual hand gestures.
enum class Gesture : int {
  Palm = 1,
  Second = 2,
  Third = 3,
};

enum class VideoMode : uint8_t {
  Normal = 0,
  AutoFraming = 7,
  Off = 255,  // reported by some firmware with Auto Framing off
};

struct VideoModeAuxiliaryData {
  uint8_t reserved[4] = {0, 0, 0, 0};
};

using ExtendStatus = std::map<ExtendFuction, bool>;
using GestureStatus = std::map<Gesture, bool>;

bool GetUVCCameraList(std::vector<UVCCameraInfo>& cameras);

namespace detail {
class Device;
}

class UVCCameraController {
 public:
  explicit UVCCameraController(const UVCCameraInfo& camera);
  ~UVCCameraController();
  UVCCameraController(const UVCCameraController&) = delete;
  UVCCameraController& operator=(const UVCCameraController&) = delete;

  bool GetZoomAbsoluteRange(CameraControlInfo& range);
  bool GetZoomAbsolute(int32_t& value);
  bool SetZoomAbsolute(int32_t value);
  bool GetWhitebalanceTemperatureRange(CameraControlInfo& range);
  bool GetWhitebalanceTemperatureMode(uint8_t& mode);  // 1 automatic, 0 manual
  bool SetWhitebalanceTemperatureMode(uint8_t mode);
  bool GetWhitebalanceTemperatureValue(uint16_t& value);
  bool SetWhitebalanceTemperatureValue(uint16_t value);
  bool GetExposureAbsoluteRange(CameraControlInfo& range);
  bool GetExposureMode(uint8_t& mode);  // 1 automatic, 0 manual
  bool SetExposureMode(uint8_t mode);
  bool GetExposureAbsolute(int32_t& value);
  bool SetExposureAbsolute(int32_t value);

 private:
  std::unique_ptr<detail::Device> device_;
};

class UVCCameraExtendController {
 public:
  explicit UVCCameraExtendController(const UVCCameraInfo& camera);
  ~UVCCameraExtendController();
  UVCCameraExtendController(const UVCCameraExtendController&) = delete;
  UVCCameraExtendController& operator=(const UVCCameraExtendController&) = delete;

  bool GetExtendFuncStatus(ExtendStatus& status);
  bool EnableExtendFuncWork(ExtendFuction function, bool enable);
  bool GetGestureStatus(GestureStatus& status);
  bool EnableGestureWork(Gesture gesture, bool enable);
  bool EnableAllGesture(bool enable);
  bool GetVideoMode(VideoMode& mode, VideoModeAuxiliaryData& aux);
  bool SetVideoMode(VideoMode mode, const VideoModeAuxiliaryData& aux);
  bool GetSerialNumber(std::string& serial);
  bool SwitchNormalMode();

 private:
  std::unique_ptr<detail::Device> device_;
};

// Waits while a camera takes up a change. Real time, except with the simulated camera and
// PTZBRIDGE_VIRTUAL_CLOCK set, where the wait only advances the simulation's clock.
void Wait(std::chrono::milliseconds duration);

}  // namespace uvc
