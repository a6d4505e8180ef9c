#pragma once
// The Canon / Nikon capture settings round trip: read every setting, or change one, through one
// helper run.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "base/json_box.h"

namespace camera {

struct CameraSettingChange {
  std::string key;          // iso, kelvin, shutter, aperture, meteringMode, whiteBalance, imageQuality,
                            // exposureCompensation
  json_box::JsonBox value;  // passed to the helper unchanged
};

bool is_camera_setting_key(std::string_view key);

core::Result<nlohmann::json> exchange_dslr_settings(std::string_view camera_id,
                                                    const std::optional<CameraSettingChange>& change);

// The Kelvin value a reply carries: its `kelvin` when that is an integer 2500..10000, else 5500.
unsigned kelvin_from_reply(const nlohmann::json& reply);

}  // namespace camera
