#pragma once
// Text helpers that need Unicode: lower-casing whole texts, whatever the process locale.
#include <string>
#include <string_view>

namespace textutil {

// Full Unicode lower case of UTF-8 text (invalid bytes are kept as they are).
std::string to_lower(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text);
// The text with every invalid byte sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);
// Number of characters (Unicode scalar values) of UTF-8 text.
std::size_t utf8_length(std::string_view text);
// The text without ASCII white space (space, tab, line feed, CR, form feed, vertical tab) at both ends.
std::string_view trim_ascii(std::string_view text);

// One character in ASCII lower case (other bytes as they are).
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace textutil
