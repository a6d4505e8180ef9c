#pragma once
// Camera identity: the id forms, the list the operator chooses from, the stored choice
// (camera.conf) and the USB key that ties a webcam to the PTZ helper's name for it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "camera/camera_helper.h"

namespace camera {

struct CameraEntry {
  std::string id;
  std::string name;
  std::string notice;  // why the camera cannot be opened, for the operator; empty when it can
  bool operator==(const CameraEntry&) const = default;
};

struct CameraList {
  std::vector<CameraEntry> cameras;
  std::optional<std::string> warning;
};

inline constexpr std::size_t kMaxCameraIdBytes = 1024;
inline constexpr std::size_t kMaxHelperDeviceIdBytes = 1018;

// (kind, device part) for "canon:<device>" and "nikon:<device>"; the device part views into the id.
std::optional<std::pair<CameraHelperKind, std::string_view>> parse_dslr_camera_id(std::string_view id);
bool is_dslr_camera_id(std::string_view id);

// True for text without characters below U+0020 or in U+007F..U+009F (valid UTF-8 assumed).
bool has_no_control_characters(std::string_view text);

CameraList list_cameras_from(std::vector<CameraEntry> devices);  // helper part, for tests
core::Result<CameraList> list_cameras();
core::Result<std::vector<CameraEntry>> helper_camera_list(CameraHelperKind kind);
std::optional<CameraEntry> helper_camera_entry(CameraHelperKind kind, const nlohmann::json& item);

std::optional<std::string> usb_device_key(std::string_view device_id);

core::Result<std::optional<std::string>> load_selected_camera(const std::filesystem::path& data_dir);
core::Status save_selected_camera(const std::filesystem::path& data_dir, std::string_view id,
                                  const std::vector<CameraEntry>& cameras);

}  // namespace camera
