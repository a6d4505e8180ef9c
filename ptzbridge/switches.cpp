// ai-zoom, mirror and gestures: switches on the camera's extension functions, written and
// confirmed by reading them back; mirror and gestures put the camera back when they cannot
// confirm.
#include "commands.h"
#include "reply.h"

namespace ptzbridge {

namespace {

using uvc::ExtendFuction;
using uvc::Gesture;

// One readback round on one extension key.
bool extension_reads(uvc::UVCCameraExtendController& controller, ExtendFuction key, bool expected) {
  // The map is new in each call, so an entry from an earlier round cannot answer. A failed read, a
  // missing key and the other value all count as not confirmed.
  uvc::ExtendStatus status;
  return controller.GetExtendFuncStatus(status) && extend_flag(status, key) == expected;
}

// The gestures that run_gestures switches and checks one by one, beside the master switch.
constexpr Gesture kIndividualGestures[] = {Gesture::Palm, Gesture::Second, Gesture::Third};

}  // namespace

// The switch must be in the status before anything is written. The command is sent even when the
// value already matches, and the reply waits for a readback that equals the request.
Outcome run_ai_zoom(const uvc::UVCCameraInfo& camera, bool request) {
  uvc::UVCCameraExtendController controller(camera);
  uvc::ExtendStatus status;
  if (!controller.GetExtendFuncStatus(status) || !extend_flag(status, ExtendFuction::AIZoom))
    return failure("Insta360 did not report the AI Zoom switch");
  if (!controller.EnableExtendFuncWork(ExtendFuction::AIZoom, request))
    return failure("Insta360 rejected the AI Zoom command");
  if (!confirm([&] { return extension_reads(controller, ExtendFuction::AIZoom, request); }))
    return failure("Insta360 could not confirm the AI Zoom setting");
  return success_object().boolean("aiZoom", request).str();
}

// Writes only when the value differs, but confirms in both cases. The reply carries the earlier
// value.
Outcome run_mirror(const uvc::UVCCameraInfo& camera, bool request) {
  uvc::UVCCameraExtendController controller(camera);
  uvc::ExtendStatus status;
  const bool read = controller.GetExtendFuncStatus(status);
  const std::optional<bool> previous = read ? extend_flag(status, ExtendFuction::Mirror) : std::nullopt;
  if (!previous) return failure("Camera firmware did not report Mirror support");
  // Remembers whether this run changed the camera, because only then is there something to put
  // back.
  bool wrote = false;
  if (*previous != request) {
    if (!controller.EnableExtendFuncWork(ExtendFuction::Mirror, request))
      return failure("Insta360 rejected the Mirror command");
    wrote = true;
  }
  if (!confirm([&] { return extension_reads(controller, ExtendFuction::Mirror, request); })) {
    // The result of putting the value back is not looked at; the command fails either way.
    if (wrote) controller.EnableExtendFuncWork(ExtendFuction::Mirror, *previous);
    return failure("Insta360 Mirror readback did not match the request");
  }
  return success_object().boolean("mirrored", request).boolean("previous", *previous).str();
}

// Sets the master switch and the individual gestures to the same value. The earlier states are
// read first, since roll_back needs them, and a camera without a Palm entry is turned down before
// any write.
Outcome run_gestures(const uvc::UVCCameraInfo& camera, bool request) {
  uvc::UVCCameraExtendController controller(camera);
  uvc::ExtendStatus status;
  const bool read = controller.GetExtendFuncStatus(status);
  const std::optional<bool> master = read ? extend_flag(status, ExtendFuction::GestureControl) : std::nullopt;
  if (!master) return failure("Insta360 did not report the Gesture Control master switch");
  uvc::GestureStatus previous;
  if (!controller.GetGestureStatus(previous) || !previous.contains(Gesture::Palm))
    return failure("Insta360 could not read the Palm gesture state");

  // Writes the remembered state of the reported gestures, apart from keys 0 and 4, and the master
  // switch last. It does not track which writes went through, so it can be called at any point
  // after the snapshot.
  auto roll_back = [&] {
    for (const auto& [gesture, on] : previous) {
      int key = static_cast<int>(gesture);
      if (key == 0 || key == 4) continue;
      controller.EnableGestureWork(gesture, on);
    }
    controller.EnableAllGesture(*master);
  };

  // The master switch goes first. If it is rejected, no individual gesture has been touched yet
  // and the run ends without roll_back.
  if (!controller.EnableAllGesture(request)) return failure("Insta360 rejected Gesture Control");
  for (Gesture gesture : kIndividualGestures) {
    auto it = previous.find(gesture);
    // Gestures that are not reported or already match are left alone. With a request for on, Palm
    // on, Second off and Third missing, only Second is written.
    if (it == previous.end() || it->second == request) continue;
    if (!controller.EnableGestureWork(gesture, request)) {
      roll_back();
      return failure("Insta360 rejected changing an individual gesture");
    }
  }

  // Set in the round that passes all checks, so the reply shows a confirmed reading.
  bool palm = false;
  bool confirmed = confirm([&] {
    uvc::GestureStatus gestures;
    if (!controller.GetGestureStatus(gestures)) return false;
    auto it = gestures.find(Gesture::Palm);
    if (it == gestures.end()) return false;
    for (Gesture gesture : kIndividualGestures) {
      auto g = gestures.find(gesture);
      // A missing Second or Third does not block confirmation; Palm was required above.
      if (g != gestures.end() && g->second != request) return false;
    }
    // The individual gestures and the master switch come from two different reads, and both must
    // agree with the request in the same round.
    if (!extension_reads(controller, ExtendFuction::GestureControl, request)) return false;
    palm = it->second;
    return true;
  });
  if (!confirmed) {
    roll_back();
    return failure("Insta360 could not confirm Gesture Control");
  }
  // palm equals request here, as Palm is among the gestures just checked.
  return success_object().boolean("gestures", request).boolean("palmGesture", palm).str();
}

}  // namespace ptzbridge
