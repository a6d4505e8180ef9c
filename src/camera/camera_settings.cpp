/*
 * Runs one settings request through the camera helper in a private temporary folder and returns
 * its reply. The request starts as a read; a change turns it into a write of a single setting. A
 * separate function picks the colour temperature out of a reply.
 */
#include "camera/camera_settings.h"

#include <nlohmann/json.hpp>

#include "camera/camera.h"
#include "platform/helper_process.h"

namespace camera {

bool is_camera_setting_key(std::string_view key) {
  for (std::string_view k : {"iso", "kelvin", "shutter", "aperture", "meteringMode", "whiteBalance", "imageQuality",
                             "exposureCompensation"}) {
    if (k == key) return true;
  }
  return false;
}

core::Result<nlohmann::json> exchange_dslr_settings(std::string_view camera_id,
                                                    const std::optional<CameraSettingChange>& change) {
  auto dslr = parse_dslr_camera_id(camera_id);
  if (!dslr) return core::fail_other("Select a Canon or Nikon USB camera on Linux");
  nlohmann::json request = {{"command", "settings-get"}, {"camera", std::string(dslr->second)}};
  if (change) {
    // The key becomes a field name of the request, so one outside the list could overwrite
    // `command` or `camera`. It is refused before any folder is made.
    if (!is_camera_setting_key(change->key)) return core::fail_other("Unsupported camera setting");
    request["command"] = "settings-set";
    request[change->key] = change->value;
  }
  auto tmp = camera_temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  auto root = *tmp / ("brivantis-camera-settings-" + random_uuid());
  if (auto made = platform::create_private_dir(root); !made) return std::unexpected(made.error());
  auto result = run_helper_command(request, root, helper_config().settings_timeout, dslr->first);
  // Done before the result is returned, so a failed run is cleaned up too.
  remove_folder(root);
  return result;
}

unsigned kelvin_from_reply(const nlohmann::json& reply) {
  if (reply.is_object()) {
    auto k = reply.find("kelvin");
    if (k != reply.end() && (k->is_number_unsigned() || k->is_number_integer())) {
      auto v = k->get<std::int64_t>();
      // 5600 is returned as it is, while 2499 and 5600.0 both give 5500.
      if (v >= 2500 && v <= 10000) return static_cast<unsigned>(v);
    }
  }
  return 5500;
}

}  // namespace camera
