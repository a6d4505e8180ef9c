#pragma once
// The command bodies. Each runs against the selected camera with its own controller, released
// when the command ends, and returns its success object or the failure's text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ptzbridge.h"

namespace ptzbridge {

// ---- zoom, white-balance, exposure (controls.cpp) ----

// One to three digits, at most 100 (leading zeros allowed).
std::optional<int> parse_percentage(std::string_view text);
// The point on the range's step grid nearest to the percentage, never above max.
int32_t map_percentage(int percent, const uvc::CameraControlInfo& range);
bool zoom_range_usable(const uvc::CameraControlInfo& range);
bool white_balance_range_usable(const uvc::CameraControlInfo& range);

Outcome run_zoom(const uvc::UVCCameraInfo& camera, std::string_view value);
Outcome run_white_balance(const uvc::UVCCameraInfo& camera, std::string_view value);
Outcome run_exposure(const uvc::UVCCameraInfo& camera, std::string_view value);

// ---- ai-zoom, mirror, gestures (switches.cpp) ----

Outcome run_ai_zoom(const uvc::UVCCameraInfo& camera, bool request);
Outcome run_mirror(const uvc::UVCCameraInfo& camera, bool request);
Outcome run_gestures(const uvc::UVCCameraInfo& camera, bool request);

// ---- auto-framing, auto-framing-live, auto-framing-status (framing.cpp) ----

Outcome run_auto_framing_status(const uvc::UVCCameraInfo& camera);
Outcome run_auto_framing(const uvc::UVCCameraInfo& camera, bool on, bool live);

// The state of an extension function, or nothing when the camera does not offer it.
inline std::optional<bool> extend_flag(const uvc::ExtendStatus& status, uvc::ExtendFuction key) {
  auto it = status.find(key);
  if (it == status.end()) return std::nullopt;
  return it->second;
}

// Up to ten tries of `attempt`, with `wait` after each one that fails; true at the first success.
template <class Attempt>
bool confirm(Attempt&& attempt, std::chrono::milliseconds wait = std::chrono::milliseconds(100)) {
  for (int round = 0; round < 10; ++round) {
    if (attempt()) return true;
    uvc::Wait(wait);
  }
  return false;
}

}  // namespace ptzbridge
