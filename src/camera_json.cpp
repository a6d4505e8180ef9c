/*
 * Parses JSON while tracking the member names of each open object, and tests numbers for the
 * 32-bit range.
 */
#include "camera_json.h"

#include <set>
#include <vector>

namespace camera {

core::Result<nlohmann::json> parse_json_no_duplicates(std::string_view text) {
  // One set per open object, innermost last: {"a":{"b":1},"b":2} passes, {"a":1,"a":2} fails on
  // `a`.
  std::vector<std::set<std::string>> keys;
  std::string duplicate;
  auto cb = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) {
      keys.emplace_back();
    } else if (event == E::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == E::key && !keys.empty()) {
      auto name = parsed.get<std::string>();
      if (!keys.back().insert(name).second && duplicate.empty()) duplicate = name;
    }
    return true;
  };
  try {
    auto j = nlohmann::json::parse(text.begin(), text.end(), cb);
    // Checked after the whole parse, so a syntax error is reported ahead of a duplicate.
    if (!duplicate.empty()) return core::fail_other("duplicate field `" + duplicate + "`");
    return j;
  } catch (const std::exception& e) {
    return core::fail_other(e.what());
  }
}

bool is_u32(const nlohmann::json& v) {
  // Parsed non-negative integers are stored unsigned, those built from a C++ int signed;
  // 4294967295 passes, 4294967296 does not.
  return v.is_number_unsigned() ? v.get<std::uint64_t>() <= 0xffffffffu
                                : (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                                   v.get<std::int64_t>() <= 0xffffffffLL);
}

}  // namespace camera
