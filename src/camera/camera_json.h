#pragma once
// JSON checks shared by the camera and live-view documents (they are parsed with
// jsonutil::parse_strict).
#include <nlohmann/json_fwd.hpp>

namespace camera {

// A non-negative integer that fits 32 bits (5 and 5.0 differ: only the first is one).
bool is_u32(const nlohmann::json& v);

}  // namespace camera
