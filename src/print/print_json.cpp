/*
 * Converts colour adjustments and print calibration to JSON and back, with strict checks on the
 * way in. Reading goes from the object test through read_member to read_int, which accepts whole
 * numbers within the field's range. The first bad member ends the reading with an error, so no
 * half-filled struct is returned. The writers and readers use the same key names, which must stay
 * in step.
 */
#include "print/print_json.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/jsonutil.h"

namespace print_json {

// Builds the "found" half of a type error. Scalars show their value, while arrays and objects are
// just named, which keeps the message short.
std::string type_name(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::string:
      return fmt::format("string \"{}\"", v.get<std::string>());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", v.get<double>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

core::Result<nlohmann::json> parse_strict(std::string_view text) { return jsonutil::parse_strict(text); }

core::Result<int64_t> read_int(const nlohmann::json& v, std::string_view key, int64_t lo, int64_t hi) {
  // Must come before the signed test, which is true for unsigned numbers as well:
  // 9223372036854775808 read as int64_t would turn negative and could slip into the range. The
  // limit is therefore checked before the cast.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u <= uint64_t(INT64_MAX) && int64_t(u) >= lo && int64_t(u) <= hi) return int64_t(u);
    return core::fail_other(fmt::format("invalid value: integer `{}` out of range for field `{}`", u, key));
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= lo && i <= hi) return i;
    return core::fail_other(fmt::format("invalid value: integer `{}` out of range for field `{}`", i, key));
  }
  // Floating point numbers end up here even when whole, so 1.0 is refused where 1 is accepted.
  return core::fail_other(fmt::format("invalid type: {}, expected an integer for field `{}`", type_name(v), key));
}

// The ordered type writes the members in the order they are assigned; the plain json type would
// sort them by name.
nlohmann::ordered_json to_json(const print::ColorAdjustments& c) {
  nlohmann::ordered_json j;
  j["red"] = c.red;
  j["green"] = c.green;
  j["blue"] = c.blue;
  j["contrast"] = c.contrast;
  j["gamma"] = c.gamma;
  return j;
}

nlohmann::ordered_json to_json(const print::PrintCalibration& c) {
  nlohmann::ordered_json j;
  j["bleed"] = c.bleed;
  j["fine_horizontal"] = c.fine_horizontal;
  j["fine_vertical"] = c.fine_vertical;
  return j;
}

namespace {
// A missing key leaves out at its default, but an explicit null is an error. The range is that of
// T itself, so the cast cannot change the value.
template <class T>
core::Status read_member(const nlohmann::json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  auto v = read_int(*it, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (!v) return std::unexpected(v.error());
  out = static_cast<T>(*v);
  return {};
}
}  // namespace

core::Result<print::ColorAdjustments> color_from_json(const nlohmann::json& v) {
  if (!v.is_object())
    return core::fail_other(fmt::format("invalid type: {}, expected struct ColorAdjustments", type_name(v)));
  print::ColorAdjustments c;
  // The list takes its pair type from its first entry, so a field can join this loop only if it
  // has the same type as red.
  for (auto [key, field] : {std::pair{"red", &c.red}, {"green", &c.green}, {"blue", &c.blue}})
    if (auto s = read_member(v, key, *field); !s) return std::unexpected(s.error());
  if (auto s = read_member(v, "contrast", c.contrast); !s) return std::unexpected(s.error());
  if (auto s = read_member(v, "gamma", c.gamma); !s) return std::unexpected(s.error());
  return c;
}

core::Result<print::PrintCalibration> calibration_from_json(const nlohmann::json& v) {
  if (!v.is_object())
    return core::fail_other(fmt::format("invalid type: {}, expected struct PrintCalibration", type_name(v)));
  // Starts from the struct's defaults, so an empty object is valid and gives exactly those.
  // Members with unknown names are ignored.
  print::PrintCalibration c;
  for (auto [key, field] :
       {std::pair{"bleed", &c.bleed}, {"fine_horizontal", &c.fine_horizontal}, {"fine_vertical", &c.fine_vertical}})
    if (auto s = read_member(v, key, *field); !s) return std::unexpected(s.error());
  return c;
}

}  // namespace print_json
