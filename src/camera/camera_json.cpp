/*
 * Checks the number's kind before its range, so negatives, fractions and 4294967296 are refused
 * without any narrowing.
 */
#include "camera/camera_json.h"

#include <nlohmann/json.hpp>

namespace camera {

bool is_u32(const nlohmann::json& v) {
  return v.is_number_unsigned()
             ? v.get<std::uint64_t>() <= 0xffffffffu
             : (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xffffffffLL);
}

}  // namespace camera
