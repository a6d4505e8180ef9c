#pragma once
// Strict JSON reading for stored documents: duplicate keys refused, and typed field readers that
// tell 5 from 5.0 and refuse numbers outside their width.
#include <nlohmann/json_fwd.hpp>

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

// Field readers of the stored job records, which word their failures "missing field `<key>`" and
// "invalid type: `<key>`". A text member is read into `out`; one that is missing and not required,
// or an optional one that is missing or null, leaves `out` as it is.
std::string missing_field(std::string_view key);
std::string invalid_type(std::string_view key);
core::Status read_text(const nlohmann::json& obj, const char* key, bool required, std::string& out);
core::Status read_optional_text(const nlohmann::json& obj, const char* key, std::optional<std::string>& out);
// An optional text member as stored: the text, or null when there is none.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace jsonutil
