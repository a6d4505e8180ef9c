/*
 * Builds replies as JSON text and writes them out. JsonObject collects keys in a body without its
 * closing brace, which str adds on a copy, and passes keys and text values through json_quote.
 * Because control bytes are escaped there, a newline inside a value cannot split the reply line.
 */
#include "reply.h"

#include <cstdio>

namespace ptzbridge {

std::string json_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass the test for control bytes
    // below.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

void write_reply_line(std::string_view json) {
  std::string line(kReplyPrefix);
  line += json;
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string error_object(std::string_view text) { return JsonObject().boolean("ok", false).text("error", text).str(); }

void JsonObject::key(std::string_view k) {
  // The body starts as a single brace, so the first key gets no comma.
  if (body_.size() > 1) body_.push_back(',');
  body_ += json_quote(k);
  body_.push_back(':');
}

JsonObject& JsonObject::boolean(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::number(std::string_view k, int64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::null(std::string_view k) {
  key(k);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::text(std::string_view k, std::string_view value) {
  key(k);
  body_ += json_quote(value);
  return *this;
}

JsonObject& JsonObject::optional_boolean(std::string_view k, std::optional<bool> value) {
  // An unknown value keeps its key in the reply.
  return value ? boolean(k, *value) : null(k);
}

JsonObject success_object() { return JsonObject().boolean("ok", true); }

}  // namespace ptzbridge
