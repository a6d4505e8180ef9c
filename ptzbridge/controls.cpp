// zoom, white-balance and exposure: a percentage mapped onto the range the camera reports,
// written, and confirmed by reading it back.
#include <algorithm>
#include <cmath>
#include <functional>

#include "commands.h"
#include "reply.h"

namespace ptzbridge {

std::optional<int> parse_percentage(std::string_view text) {
  // Three digits at most keep the sum at 999 or below, so it cannot overflow. "007" gives 7, while
  // "101", "+5" and "50%" give nothing.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 100) return std::nullopt;
  return value;
}

// The caller must have found the range usable first: a zero step would divide by zero. Working in
// double keeps the span of a very wide range from overflowing.
int32_t map_percentage(int percent, const uvc::CameraControlInfo& range) {
  double min = range.min, step = range.step;
  double span = static_cast<double>(range.max) - min;
  // The number of whole steps that fit. For 100 to 400 in steps of 7 it is 42, so 100 percent,
  // which rounds to 43 steps, is held at 394 instead of passing the maximum with 401. At 50
  // percent, 21.43 steps round to 21, giving 247.
  double top = std::floor(span / step);
  double n = std::round(static_cast<double>(percent) * span / 100.0 / step);
  return static_cast<int32_t>(min + step * std::min(n, top));
}

// Guards the division in map_percentage; exposure uses the same rule.
bool zoom_range_usable(const uvc::CameraControlInfo& r) { return r.max > r.min && r.step > 0; }

// The temperature travels as an unsigned 16-bit value, so the range must fit in it as well.
bool white_balance_range_usable(const uvc::CameraControlInfo& r) {
  return r.min >= 0 && r.max <= 65535 && r.max > r.min && r.step > 0;
}

Outcome run_zoom(const uvc::UVCCameraInfo& camera, std::string_view value) {
  // The text is checked before a controller is made, so a bad percentage never reaches the camera.
  auto percent = parse_percentage(value);
  if (!percent) return failure("Invalid Zoom percentage");
  uvc::UVCCameraController controller(camera);
  uvc::CameraControlInfo range{};
  if (!controller.GetZoomAbsoluteRange(range) || !zoom_range_usable(range))
    return failure("This camera did not report a supported Zoom range");
  int32_t target = map_percentage(*percent, range);
  if (!controller.SetZoomAbsolute(target)) return failure("Insta360 rejected the Zoom setting");
  // The camera may still be moving, so the value is read up to ten times with a pause of 100 ms
  // after each miss. A failed read counts as a miss. If the target never shows up, the zoom is
  // left where it is, unlike the controls below.
  bool confirmed = confirm([&] {
    int32_t read = 0;
    return controller.GetZoomAbsolute(read) && read == target;
  });
  if (!confirmed) return failure("Insta360 Zoom readback did not match the request");
  return success_object().number("zoomPercent", *percent).number("value", target).str();
}

namespace {

// A control set either to automatic or to a level on its range, with the mode and the level
// saved first and put back when the camera does not confirm. White balance and exposure differ
// only in their camera calls, range rule and texts.
struct LevelControl {
  // The first four are the failure texts and the next three the keys of the success object.
  const char* no_range;
  const char* no_previous;
  const char* mode_rejected;
  const char* not_confirmed;
  const char* auto_key;
  const char* percent_key;
  const char* value_key;
  bool (*usable)(const uvc::CameraControlInfo&);
  // These calls refer to the caller's controller, so this object must not outlive it.
  std::function<bool(uvc::CameraControlInfo&)> range;
  std::function<bool(uint8_t&)> get_mode;
  std::function<bool(uint8_t)> set_mode;
  std::function<bool(int32_t&)> get_value;
  std::function<bool(int32_t)> set_value;
};

// `percent` is nothing for automatic.
Outcome run_level(const LevelControl& c, std::optional<int> percent) {
  // Everything that can fail without touching the camera comes first: the range, the target, then
  // the saved state. After that the mode is set and confirmed, and for a level the value is set
  // and confirmed in the same way.
  bool automatic = !percent;
  int32_t target = 0;
  if (!automatic) {
    uvc::CameraControlInfo range{};
    if (!c.range(range) || !c.usable(range)) return failure(c.no_range);
    target = map_percentage(*percent, range);
  }

  uint8_t saved_mode = 0;
  int32_t saved_value = 0;
  // Automatic never writes the level, so it needs no saved one and works even if the camera cannot
  // report it.
  if (!c.get_mode(saved_mode) || (!automatic && !c.get_value(saved_value))) return failure(c.no_previous);

  uint8_t mode = automatic ? 1 : 0;
  // A rejected mode returns at once without a restore; the restore serves the failures after an
  // accepted mode.
  if (!c.set_mode(mode)) return failure(c.mode_rejected);
  auto restore_and_fail = [&]() -> Outcome {
    // The level goes back before the mode, while the manual mode asked for should still hold;
    // returning to automatic first could make the camera refuse or override it. The results are
    // ignored, since the reply is a failure either way.
    if (!automatic) c.set_value(saved_value);
    c.set_mode(saved_mode);
    return failure(c.not_confirmed);
  };
  bool mode_confirmed = confirm([&] {
    // 255 matches neither mode, so an untouched variable cannot pass as a confirmation.
    uint8_t read = 255;
    return c.get_mode(read) && read == mode;
  });
  if (!mode_confirmed) return restore_and_fail();
  // Automatic ends here; below this line percent holds a value and may be dereferenced.
  if (automatic) return success_object().boolean(c.auto_key, true).str();

  // Sent only once manual mode is confirmed. From here on, a failure puts back both the level and
  // the mode.
  if (!c.set_value(target)) return restore_and_fail();
  bool value_confirmed = confirm([&] {
    int32_t read = 0;
    return c.get_value(read) && read == target;
  });
  if (!value_confirmed) return restore_and_fail();
  return success_object().boolean(c.auto_key, false).number(c.percent_key, *percent).number(c.value_key, target).str();
}

}  // namespace

Outcome run_white_balance(const uvc::UVCCameraInfo& camera, std::string_view value) {
  const std::optional<int> percent = value == "auto" ? std::nullopt : parse_percentage(value);
  // An empty percent means either automatic or unreadable text, so the word itself is compared
  // again to tell them apart.
  if (value != "auto" && !percent) return failure("Invalid White Balance level");
  uvc::UVCCameraController controller(camera);
  return run_level(
      LevelControl{
          .no_range = "This camera did not report a supported White Balance range",
          .no_previous = "Insta360 could not read the previous White Balance setting",
          .mode_rejected = "Insta360 rejected White Balance mode",
          .not_confirmed = "Insta360 could not confirm White Balance",
          .auto_key = "autoWhiteBalance",
          .percent_key = "whiteBalancePercent",
          .value_key = "temperature",
          .usable = white_balance_range_usable,
          .range = [&](uvc::CameraControlInfo& r) { return controller.GetWhitebalanceTemperatureRange(r); },
          .get_mode = [&](uint8_t& m) { return controller.GetWhitebalanceTemperatureMode(m); },
          .set_mode = [&](uint8_t m) { return controller.SetWhitebalanceTemperatureMode(m); },
          .get_value =
              [&](int32_t& v) {
                // The camera call needs a 16-bit variable; the shared code works in 32 bits, and
                // widening loses nothing.
                uint16_t t = 0;
                if (!controller.GetWhitebalanceTemperatureValue(t)) return false;
                v = t;
                return true;
              },
          // The usable range keeps every target within 0..65535; a saved value came from a read.
          .set_value = [&](int32_t v) { return controller.SetWhitebalanceTemperatureValue(static_cast<uint16_t>(v)); },
      },
      percent);
}

// Exposure follows white balance: "auto" or a level mapped onto the absolute exposure range.
Outcome run_exposure(const uvc::UVCCameraInfo& camera, std::string_view value) {
  const std::optional<int> percent = value == "auto" ? std::nullopt : parse_percentage(value);
  if (value != "auto" && !percent) return failure("Invalid Exposure level");
  uvc::UVCCameraController controller(camera);
  // The level stays 32 bits wide all the way, so the zoom rule is enough and no 65535 limit
  // applies. With a range of 1 to 1001 in steps of 10, "25" becomes 251.
  return run_level(LevelControl{
                       .no_range = "This camera did not report a supported Exposure range",
                       .no_previous = "Insta360 could not read the previous Exposure setting",
                       .mode_rejected = "Insta360 rejected Exposure mode",
                       .not_confirmed = "Insta360 could not confirm Exposure",
                       .auto_key = "autoExposure",
                       .percent_key = "exposurePercent",
                       .value_key = "exposure",
                       .usable = zoom_range_usable,
                       .range = [&](uvc::CameraControlInfo& r) { return controller.GetExposureAbsoluteRange(r); },
                       .get_mode = [&](uint8_t& m) { return controller.GetExposureMode(m); },
                       .set_mode = [&](uint8_t m) { return controller.SetExposureMode(m); },
                       .get_value = [&](int32_t& v) { return controller.GetExposureAbsolute(v); },
                       .set_value = [&](int32_t v) { return controller.SetExposureAbsolute(v); },
                   },
                   percent);
}

}  // namespace ptzbridge
