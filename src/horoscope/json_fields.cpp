/*
 * Reads single members out of a parsed JSON object and turns a wrong shape into message text
 * instead of an exception. The typed readers go through one lookup that tells apart an error, an
 * absent member and a found one, and then check the JSON type before converting. No state is kept
 * between calls.
 */
#include "horoscope/json_fields.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace horoscope::json_fields {

std::string missing(std::string_view key) { return fmt::format("missing field `{}`", key); }
std::string wrong_type(std::string_view what, std::string_view key) {
  return fmt::format("invalid type: expected {} for `{}`", what, key);
}

// The pointer leads into `obj`, so it lives no longer than that object. A member holding JSON null
// counts as found, which is why text_or reports a wrong type for null and does not use the
// fallback.
std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& obj, std::string_view key,
                                                         bool required) {
  if (!obj.is_object()) return std::unexpected(std::string("invalid type: expected an object"));
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) return std::unexpected(missing(key));
    return nullptr;
  }
  return &*it;
}

std::expected<std::string, std::string> text(const nlohmann::json& obj, std::string_view key) {
  auto m = member(obj, key, true);
  if (!m) return std::unexpected(m.error());
  if (!(*m)->is_string()) return std::unexpected(wrong_type("a string", key));
  return (*m)->get<std::string>();
}

std::expected<std::string, std::string> text_or(const nlohmann::json& obj, std::string_view key, std::string fallback) {
  auto m = member(obj, key, false);
  if (!m) return std::unexpected(m.error());
  if (!*m) return fallback;
  if (!(*m)->is_string()) return std::unexpected(wrong_type("a string", key));
  return (*m)->get<std::string>();
}

std::expected<bool, std::string> boolean(const nlohmann::json& obj, std::string_view key) {
  auto m = member(obj, key, true);
  if (!m) return std::unexpected(m.error());
  if (!(*m)->is_boolean()) return std::unexpected(wrong_type("a boolean", key));
  return (*m)->get<bool>();
}

}  // namespace horoscope::json_fields
