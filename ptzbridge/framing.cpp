// auto-framing-status, auto-framing and auto-framing-live. Switching Auto Framing off from a
// mode other than normal restarts the camera in normal UVC mode; it comes back on the bus,
// possibly under a new device id, and is found again by its serial number.
#include <memory>

#include "commands.h"
#include "reply.h"

namespace ptzbridge {

namespace {

using uvc::ExtendFuction;
using uvc::Gesture;
using uvc::VideoMode;

// Mode numbers as plain integers, so the reply and the error text can carry them directly.
// kOffMode is never requested; it is accepted as a readback after switching off.
constexpr int kNormalMode = 0;
constexpr int kAutoFramingMode = 7;
constexpr int kOffMode = 255;

// Nothing means the read failed. The auxiliary data has to be passed to the call and is dropped
// here.
std::optional<int> read_mode(uvc::UVCCameraExtendController& controller) {
  VideoMode mode{};
  uvc::VideoModeAuxiliaryData aux{};
  if (!controller.GetVideoMode(mode, aux)) return std::nullopt;
  return static_cast<int>(mode);
}

// The reopened controller together with the id it was found under; run_auto_framing takes
// ownership of both.
struct Found {
  std::unique_ptr<uvc::UVCCameraExtendController> controller;
  std::string device_id;
};

// After the restart: the camera with this serial (or, without a usable serial, this device id).
std::expected<Found, std::string> find_again(const std::optional<std::string>& serial, const std::string& device_id) {
  // Each round lists the bus afresh, since the camera may be absent at first. Ten rounds with 300
  // ms after each miss ask for 3000 ms of waiting in all, on top of the time the listing takes.
  for (int round = 0; round < 10; ++round) {
    std::vector<uvc::UVCCameraInfo> cameras;
    // A failed listing counts as an empty round, so the search goes on instead of ending.
    if (!uvc::GetUVCCameraList(cameras)) cameras.clear();
    std::optional<Found> match;
    for (const auto& camera : cameras) {
      // The serial can only be read through a controller, so one is created for each listed
      // camera.
      auto controller = std::make_unique<uvc::UVCCameraExtendController>(camera);
      bool matches;
      if (serial) {
        std::string own;
        // A failed serial read is no match for this round; the camera is tried again in the next
        // one.
        matches = controller->GetSerialNumber(own) && own == *serial;
      } else {
        matches = camera.device_id == device_id;
      }
      if (!matches) continue;  // released here
      // The loop keeps going after a hit just to find a second one: with two matches, picking
      // either could send the mode change to the wrong camera.
      if (match) return std::unexpected<std::string>("Camera identity became ambiguous after the mode restart");
      match = Found{std::move(controller), camera.device_id};
    }
    if (match) return std::move(*match);
    uvc::Wait(std::chrono::milliseconds(300));
  }
  return std::unexpected<std::string>("Insta360 camera did not reappear after switching to Normal UVC mode");
}

}  // namespace

// Reads without writing. Mode and AI Zoom are required; without them there is no success reply.
// The remaining switches are optional. Mode 7 gives autoFraming true, while 0 or 255 gives false
// with the number still in the reply.
Outcome run_auto_framing_status(const uvc::UVCCameraInfo& camera) {
  uvc::UVCCameraExtendController controller(camera);
  auto mode = read_mode(controller);
  if (!mode) return failure("Insta360 could not read Auto Framing mode");
  uvc::ExtendStatus status;
  const bool read = controller.GetExtendFuncStatus(status);
  // Empty both when the read failed and when the status has no AI Zoom entry. After the check
  // below, status is known to have been read, so the later lookups can use it.
  const std::optional<bool> ai_zoom = read ? extend_flag(status, ExtendFuction::AIZoom) : std::nullopt;
  if (!ai_zoom) return failure("Insta360 could not verify the AI Zoom switch for Auto Framing");
  uvc::GestureStatus gestures;
  std::optional<bool> palm;
  // A failed gesture read or a missing Palm entry leaves palmGesture out of the reply, unlike the
  // optional switches, which appear as null.
  if (controller.GetGestureStatus(gestures))
    if (auto it = gestures.find(Gesture::Palm); it != gestures.end()) palm = it->second;

  auto reply = success_object()
                   .boolean("autoFraming", *mode == kAutoFramingMode)
                   .boolean("aiZoom", *ai_zoom)
                   .number("mode", *mode)
                   .optional_boolean("gestures", extend_flag(status, ExtendFuction::GestureControl))
                   .optional_boolean("startupSettings", extend_flag(status, ExtendFuction::StartupSettings));
  if (palm) reply.boolean("palmGesture", *palm);
  return reply.str();
}

// On requests mode 7, off requests mode 0. With live set, switching off skips the restart and goes
// straight to the mode change. All readings of the old state come before the first write, because
// a restart can change them.
Outcome run_auto_framing(const uvc::UVCCameraInfo& camera, bool on, bool live) {
  auto controller = std::make_unique<uvc::UVCCameraExtendController>(camera);
  const int requested = on ? kAutoFramingMode : kNormalMode;

  // 1-3: what the camera has now.
  uvc::ExtendStatus status;
  if (!controller->GetExtendFuncStatus(status))
    return failure("Insta360 could not read extension status before changing Auto Framing");
  // Neither value has to be known. An unknown mode rules out the restart and makes the reply say
  // changed; an unknown AI Zoom is not restored.
  std::optional<int> mode_before = read_mode(*controller);
  std::optional<bool> ai_zoom_before = extend_flag(status, ExtendFuction::AIZoom);
  std::optional<std::string> serial;
  // An empty serial counts as none, so find_again falls back to the device id instead of comparing
  // empty strings.
  if (std::string s; controller->GetSerialNumber(s) && !s.empty()) serial = std::move(s);

  // 4: stored startup settings would bring Auto Framing back at the next power-up.
  bool startup_disabled = false;
  // An empty optional is not equal to true, so a camera that does not report this switch skips the
  // step.
  if (!on && extend_flag(status, ExtendFuction::StartupSettings) == true) {
    if (!controller->EnableExtendFuncWork(ExtendFuction::StartupSettings, false))
      return failure("Insta360 rejected disabling stored startup settings");
    uvc::ExtendStatus after;
    // Here an empty optional differs from false, so a switch that vanished from the status counts
    // as unconfirmed.
    if (!controller->GetExtendFuncStatus(after) || extend_flag(after, ExtendFuction::StartupSettings) != false)
      return failure("Insta360 did not confirm stored startup settings Off");
    startup_disabled = true;
  }

  // 5-6: restart in normal UVC mode when leaving another mode.
  std::string device_id = camera.device_id;
  bool restarted = false;
  // For example, mode 7 with off and not live restarts; mode 0 already is normal and goes straight
  // to step 7.
  if (mode_before && *mode_before != kNormalMode && !on && !live) {
    if (!controller->SwitchNormalMode()) return failure("Insta360 could not switch back to Normal UVC mode");
    // The old controller belongs to the camera as it was before the restart. It is released before
    // the search creates new ones.
    controller.reset();
    auto found = find_again(serial, device_id);
    if (!found) return failure(found.error());
    controller = std::move(found->controller);
    // The id may have changed, and the reply passes it on.
    device_id = std::move(found->device_id);
    restarted = true;
  }

  // 7: the mode itself.
  if (!controller->SetVideoMode(static_cast<VideoMode>(requested), uvc::VideoModeAuxiliaryData{}))
    return failure("Insta360 rejected the Auto Framing video mode change");

  // 8: a restart may reset AI Zoom, which is a setting of its own.
  if (restarted && ai_zoom_before) {
    uvc::ExtendStatus after;
    if (controller->GetExtendFuncStatus(after)) {
      auto now = extend_flag(after, ExtendFuction::AIZoom);
      // Written only on a difference: on before and off after the restart turns it on again, equal
      // values cause no write.
      if (now && *now != *ai_zoom_before && !controller->EnableExtendFuncWork(ExtendFuction::AIZoom, *ai_zoom_before))
        return failure("Insta360 rejected preserving the independent AI Zoom setting");
    }
  }

  // 9: what the camera reports now.
  auto mode_after = read_mode(*controller);
  if (!mode_after) return failure("Insta360 could not read the Auto Framing video mode after applying it");
  uvc::ExtendStatus final_status;
  std::optional<bool> ai_zoom_after;
  if (controller->GetExtendFuncStatus(final_status)) ai_zoom_after = extend_flag(final_status, ExtendFuction::AIZoom);
  // Switching off may read back as 0 or 255. Switching on must read back as 7: a readback of 0
  // fails with "reports mode 0; requested mode 7".
  if (*mode_after != requested && !(!on && *mode_after == kOffMode))
    return failure("Insta360 accepted Auto Framing but reports mode " + std::to_string(*mode_after) +
                   "; requested mode " + std::to_string(requested));

  // 10-11.
  bool changed = !mode_before || *mode_before != requested || restarted;
  // A restart counts as a change even if the mode ends up the same, and so does an unknown earlier
  // mode. aiZoom is null when the last status read gave no value.
  auto reply = success_object()
                   .boolean("accepted", true)
                   .boolean("settled", true)
                   .boolean("restarted", restarted)
                   .boolean("changed", changed)
                   .number("mode", *mode_after)
                   .optional_boolean("aiZoom", ai_zoom_after)
                   .boolean("startupSettingsDisabled", startup_disabled);
  if (restarted) reply.text("deviceId", device_id);
  return reply.str();
}

}  // namespace ptzbridge
