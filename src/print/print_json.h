#pragma once
// JSON reading helpers of the print documents: a strict parse that refuses repeated keys, and field
// readers that tell a missing key from a wrong type or an out-of-range number.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "print/print_calibration.h"
#include "print/printer_color.h"

namespace print_json {

// Parses `text`; a repeated key in any object is an error ("duplicate field `name`").
core::Result<nlohmann::json> parse_strict(std::string_view text);

// An integer member in [lo, hi]; a float, a text or an out-of-range number is an error naming `what`.
core::Result<int64_t> read_int(const nlohmann::json& v, std::string_view key, int64_t lo, int64_t hi);

nlohmann::ordered_json to_json(const print::ColorAdjustments& c);
nlohmann::ordered_json to_json(const print::PrintCalibration& c);
// Missing members take their neutral values; unknown members are skipped; values are not clamped.
core::Result<print::ColorAdjustments> color_from_json(const nlohmann::json& v);
core::Result<print::PrintCalibration> calibration_from_json(const nlohmann::json& v);

std::string type_name(const nlohmann::json& v);

}  // namespace print_json
