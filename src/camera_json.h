#pragma once
// JSON reading for the camera and live-view documents: a parse that refuses a member given twice
// (at any depth), and the reader's messages as error texts.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"

namespace camera {

core::Result<nlohmann::json> parse_json_no_duplicates(std::string_view text);

// A non-negative integer that fits 32 bits (5 and 5.0 differ: only the first is one).
bool is_u32(const nlohmann::json& v);

}  // namespace camera
