#pragma once
// Strict JSON reading for stored documents: duplicate keys refused, and typed field readers that
// tell 5 from 5.0 and refuse numbers outside their width.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace jsonutil {

// Parses `text`; a key given twice in one object fails with "duplicate field `<key>`".
core::Result<nlohmann::json> parse_strict(std::string_view text);

// Field readers for an object: the value of `key`, `fallback` when the key is missing, or a
// "invalid type: …" error when the value has the wrong type or does not fit.
core::Result<bool> get_bool(const nlohmann::json& obj, const char* key, bool fallback);
core::Result<std::string> get_string(const nlohmann::json& obj, const char* key, std::string fallback);
core::Result<std::uint32_t> get_u32(const nlohmann::json& obj, const char* key, std::uint32_t fallback);
core::Result<std::uint64_t> get_u64(const nlohmann::json& obj, const char* key, std::uint64_t fallback);
core::Result<double> get_f64(const nlohmann::json& obj, const char* key, double fallback);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace jsonutil
