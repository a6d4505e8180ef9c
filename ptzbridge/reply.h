#pragma once
// The reply line: the prefix, one compact JSON object, a newline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ptzbridge {

inline constexpr std::string_view kReplyPrefix = "BRIVANTIS_INSTA360 ";

// The text as a JSON string: '"' and '\' get a backslash, bytes 0x00..0x1F become \u00xx (lower-case
// hex), every other byte (0x7F and UTF-8 included) is copied.
std::string json_quote(std::string_view text);

// Writes the prefix, the JSON text and a newline to standard output and flushes it.
void write_reply_line(std::string_view json);

// {"ok":false,"error":<text>}
std::string error_object(std::string_view text);

// A compact JSON object built key by key, in the order the keys are added.
class JsonObject {
 public:
  JsonObject& boolean(std::string_view key, bool value);
  JsonObject& number(std::string_view key, int64_t value);
  JsonObject& null(std::string_view key);
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& optional_boolean(std::string_view key, std::optional<bool> value);  // null when nothing
  std::string str() const { return body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_ = "{";
};

// {"ok":true, ...
JsonObject success_object();

}  // namespace ptzbridge
