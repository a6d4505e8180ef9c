#pragma once
// The camera's configuration as the booth's settings object: for each of shutter, aperture, iso,
// exposureCompensation, meteringMode, whiteBalance and imageQuality the current value and its
// "…Options" ({value, label}: the camera's own choice texts), and the colour temperature as
// kelvin with kelvinOptions (a camera that offers a list) or kelvinSupported (a free value).
#include <nlohmann/json.hpp>

#include "gphoto.h"

namespace dslr {

// The setting keys a change may name, and the libgphoto2 configuration names behind each (the
// first one the camera has is used).
struct SettingKey {
  std::string_view key;
  std::vector<std::string_view> widgets;
};
const std::vector<SettingKey>& setting_keys();

Result<nlohmann::json> read_settings(Session& session);
// Sets one key to a value the camera offered (or, for kelvin, a whole number in its range).
Result<void> write_setting(Session& session, std::string_view key, const nlohmann::json& value);

}  // namespace dslr
