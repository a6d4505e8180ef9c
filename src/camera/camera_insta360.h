#pragma once
// Insta360 cameras' extra controls through ptzbridge: one run per command, the camera matched by
// its USB key, each setting applied with a read-back check, and the last applied value of each
// kind kept per camera in the document store.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace camera {

struct Insta360Exposure {
  std::optional<std::uint8_t> level;  // nothing: automatic
  bool operator==(const Insta360Exposure&) const = default;
};
struct Insta360WhiteBalance {
  std::optional<std::uint8_t> level;
  bool operator==(const Insta360WhiteBalance&) const = default;
};
struct Insta360Gestures {
  bool on = false;
  bool operator==(const Insta360Gestures&) const = default;
};
struct Insta360Framing {
  bool automatic = false;
  std::uint8_t zoom = 0;
  bool operator==(const Insta360Framing&) const = default;
};
using Insta360Setting = std::variant<Insta360Exposure, Insta360WhiteBalance, Insta360Gestures, Insta360Framing>;

nlohmann::json insta360_setting_json(const Insta360Setting& setting);
core::Result<std::vector<Insta360Setting>> parse_insta360_settings(std::string_view text);
std::string insta360_settings_text(const std::vector<Insta360Setting>& settings);

inline constexpr std::string_view kPtzbridgePrefix = "BRIVANTIS_INSTA360 ";

// The ptzbridge program: <program folder>/insta360-camera/ptzbridge.
core::Result<std::filesystem::path> ptzbridge_path();
core::Result<nlohmann::json> run_ptzbridge(const std::filesystem::path& exe, const std::vector<std::string>& args);
// The reply of one run from its output and exit code: the last line that starts with the prefix,
// a JSON object whose "ok" is true (else its "error" text, else a generic failure).
core::Result<nlohmann::json> read_ptzbridge_reply(std::string_view output, int exit_code);
std::optional<std::string> match_insta360_camera(std::string_view usb_key, const nlohmann::json& item);
core::Status apply_insta360_settings(std::string_view camera_id, const std::vector<Insta360Setting>& settings);
core::Result<std::filesystem::path> insta360_settings_key(std::string_view camera_id);
core::Result<std::vector<Insta360Setting>> load_insta360_settings(std::string_view camera_id);
core::Status apply_insta360_settings_and_save(std::string_view camera_id, const Insta360Setting& setting);
core::Status reapply_saved_insta360_settings(std::string_view camera_id);

// The Insta360 card is shown for list names that begin with "Insta360 Link" (ASCII case ignored).
bool is_insta360_link_name(std::string_view name);

}  // namespace camera
