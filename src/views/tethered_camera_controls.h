#pragma once
// The body of a Canon or Nikon camera's settings panel on the Camera page: the "Camera controls",
// "Exposure" and "Color & quality" cards, whose drop-downs take their options from the camera's own
// settings reply. A choice becomes the one pending change; the panel's owner sends it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "camera/camera_settings.h"

namespace settings_ui {

// The rows of one setting: its options' labels ("Unknown" for a label that is not a text), whether
// each is the current value, and the closed text ("Current value" when none matches). None when the
// reply offers no options for the key (missing, not an array or empty).
struct SettingRows {
  std::vector<std::pair<std::string, bool>> rows;
  std::string closed;
};
std::optional<SettingRows> camera_setting_rows(const nlohmann::json& reply, std::string_view key);
// The Kelvin choices: entries whose value is a non-negative integer, labelled (or "Kelvin"), none
// when the reply has no non-empty "kelvinOptions" array.
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> camera_kelvin_rows(const nlohmann::json& reply);
// "kelvinSupported" holds the boolean true.
bool camera_kelvin_supported(const nlohmann::json& reply);

struct TetheredControlsView {
  bool enabled = false;
  const std::optional<nlohmann::json>& reply;  // none before the first read
};

// Draws the three cards over the panel's current Kelvin (2500..10000, its own field, edited in
// place); `read` becomes true on "Read camera settings"; a choice fills `change`.
void draw_tethered_camera_controls(const TetheredControlsView& view, unsigned& kelvin, bool& read,
                                   std::optional<camera::CameraSettingChange>& change);
// The three cards' contents: "Camera controls" (the read button, then the camera's mode and battery
// pills once a reply is read), "Exposure" and "Color & quality" (with the Kelvin choices, or the
// free Kelvin entry and its "Apply Kelvin" when the camera takes any Kelvin value).
void draw_camera_status_section(const TetheredControlsView& view, bool& read);
void draw_camera_status_pills(const nlohmann::json& reply);
void draw_camera_exposure_controls(const nlohmann::json& reply, std::optional<camera::CameraSettingChange>& change);
void draw_camera_color_controls(bool enabled, const nlohmann::json& reply, unsigned& kelvin,
                                std::optional<camera::CameraSettingChange>& change);
void draw_kelvin_entry(bool enabled, unsigned& kelvin, std::optional<camera::CameraSettingChange>& change);
// One drop-down for one key (nothing when the camera does not offer the setting).
void camera_setting_combo(const nlohmann::json& reply, const char* key, const char* label,
                          std::optional<camera::CameraSettingChange>& change);

}  // namespace settings_ui
