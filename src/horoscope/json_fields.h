#pragma once
// Field readers shared by the Horoscope records: each returns the value of one member of a JSON
// object, or the reader's text ("missing field `id`", "invalid type: expected a string for `id`").
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace horoscope::json_fields {

std::string missing(std::string_view key);
std::string wrong_type(std::string_view what, std::string_view key);

// The member, or nothing when absent; "expected an object" when `obj` is not one.
std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& obj, std::string_view key,
                                                         bool required);
std::expected<std::string, std::string> text(const nlohmann::json& obj, std::string_view key);
std::expected<std::string, std::string> text_or(const nlohmann::json& obj, std::string_view key, std::string fallback);
std::expected<bool, std::string> boolean(const nlohmann::json& obj, std::string_view key);

}  // namespace horoscope::json_fields
