#pragma once
// Text helpers that need Unicode: lower-casing whole texts, whatever the process locale.
#include <string>
#include <string_view>

namespace textutil {

// Full Unicode lower case of UTF-8 text (invalid bytes are kept as they are).
std::string to_lower(std::string_view text);

}  // namespace textutil
