// zoom, white-balance and exposure: a percentage mapped onto the range the camera reports,
// written, and confirmed by reading it back.
#include <algorithm>
#include <cmath>

#include "commands.h"
#include "reply.h"

namespace ptzbridge {

std::optional<int> parse_percentage(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return std::nullopt;
  return value;
}

int32_t map_percentage(int percent, const uvc::CameraControlInfo& range) {
  double min = range.min, step = range.step;
  double span = static_cast<double>(range.max) - min;
  double top = std::floor(span / step);
  double n = std::round(static_cast<double>(percent) * span / 100.0 / step);
  return static_cast<int32_t>(min + step * std::min(n, top));
}

bool zoom_range_usable(const uvc::CameraControlInfo& r) { return r.max > r.min && r.step > 0; }

bool white_balance_range_usable(const uvc::CameraControlInfo& r) {
  return r.min >= 0 && r.max <= 65535 && r.max > r.min && r.step > 0;
}

Outcome run_zoom(const uvc::UVCCameraInfo& camera, std::string_view value) {
  auto percent = parse_percentage(value);
  if (!percent) return failure("Invalid Zoom percentage");
  uvc::UVCCameraController controller(camera);
  uvc::CameraControlInfo range{};
  if (!controller.GetZoomAbsoluteRange(range) || !zoom_range_usable(range))
    return failure("This camera did not report a supported Zoom range");
  int32_t target = map_percentage(*percent, range);
  if (!controller.SetZoomAbsolute(target)) return failure("Insta360 rejected the Zoom setting");
  bool confirmed = confirm([&] {
    int32_t read = 0;
    return controller.GetZoomAbsolute(read) && read == target;
  });
  if (!confirmed) return failure("Insta360 Zoom readback did not match the request");
  return success_object().number("zoomPercent", *percent).number("value", target).str();
}

Outcome run_white_balance(const uvc::UVCCameraInfo& camera, std::string_view value) {
  bool automatic = value == "auto";
  std::optional<int> percent;
  if (!automatic) {
    percent = parse_percentage(value);
    if (!percent) return failure("Invalid White Balance level");
  }
  uvc::UVCCameraController controller(camera);
  uint16_t target = 0;
  if (!automatic) {
    uvc::CameraControlInfo range{};
    if (!controller.GetWhitebalanceTemperatureRange(range) || !white_balance_range_usable(range))
      return failure("This camera did not report a supported White Balance range");
    target = static_cast<uint16_t>(map_percentage(*percent, range));
  }

  uint8_t saved_mode = 0;
  uint16_t saved_temperature = 0;
  if (!controller.GetWhitebalanceTemperatureMode(saved_mode) ||
      (!automatic && !controller.GetWhitebalanceTemperatureValue(saved_temperature)))
    return failure("Insta360 could not read the previous White Balance setting");

  uint8_t mode = automatic ? 1 : 0;
  if (!controller.SetWhitebalanceTemperatureMode(mode)) return failure("Insta360 rejected White Balance mode");
  auto restore_and_fail = [&]() -> Outcome {
    if (!automatic) controller.SetWhitebalanceTemperatureValue(saved_temperature);
    controller.SetWhitebalanceTemperatureMode(saved_mode);
    return failure("Insta360 could not confirm White Balance");
  };
  bool mode_confirmed = confirm([&] {
    uint8_t read = 255;
    return controller.GetWhitebalanceTemperatureMode(read) && read == mode;
  });
  if (!mode_confirmed) return restore_and_fail();
  if (automatic) return success_object().boolean("autoWhiteBalance", true).str();

  if (!controller.SetWhitebalanceTemperatureValue(target)) return restore_and_fail();
  bool temperature_confirmed = confirm([&] {
    uint16_t read = 0;
    return controller.GetWhitebalanceTemperatureValue(read) && read == target;
  });
  if (!temperature_confirmed) return restore_and_fail();
  return success_object()
      .boolean("autoWhiteBalance", false)
      .number("whiteBalancePercent", *percent)
      .number("temperature", target)
      .str();
}

// Exposure follows white balance: "auto" or a level mapped onto the absolute exposure range.
Outcome run_exposure(const uvc::UVCCameraInfo& camera, std::string_view value) {
  bool automatic = value == "auto";
  std::optional<int> percent;
  if (!automatic) {
    percent = parse_percentage(value);
    if (!percent) return failure("Invalid Exposure level");
  }
  uvc::UVCCameraController controller(camera);
  int32_t target = 0;
  if (!automatic) {
    uvc::CameraControlInfo range{};
    if (!controller.GetExposureAbsoluteRange(range) || !zoom_range_usable(range))
      return failure("This camera did not report a supported Exposure range");
    target = map_percentage(*percent, range);
  }

  uint8_t saved_mode = 0;
  int32_t saved_exposure = 0;
  if (!controller.GetExposureMode(saved_mode) || (!automatic && !controller.GetExposureAbsolute(saved_exposure)))
    return failure("Insta360 could not read the previous Exposure setting");

  uint8_t mode = automatic ? 1 : 0;
  if (!controller.SetExposureMode(mode)) return failure("Insta360 rejected Exposure mode");
  auto restore_and_fail = [&]() -> Outcome {
    if (!automatic) controller.SetExposureAbsolute(saved_exposure);
    controller.SetExposureMode(saved_mode);
    return failure("Insta360 could not confirm Exposure");
  };
  bool mode_confirmed = confirm([&] {
    uint8_t read = 255;
    return controller.GetExposureMode(read) && read == mode;
  });
  if (!mode_confirmed) return restore_and_fail();
  if (automatic) return success_object().boolean("autoExposure", true).str();

  if (!controller.SetExposureAbsolute(target)) return restore_and_fail();
  bool exposure_confirmed = confirm([&] {
    int32_t read = 0;
    return controller.GetExposureAbsolute(read) && read == target;
  });
  if (!exposure_confirmed) return restore_and_fail();
  return success_object()
      .boolean("autoExposure", false)
      .number("exposurePercent", *percent)
      .number("exposure", target)
      .str();
}

}  // namespace ptzbridge
