#pragma once
// Colours written as text in the screen settings ("#7c3aed").
#include <string_view>

#include "imgui.h"

namespace app {

// "#rrggbb" (exactly 7 bytes, hexadecimal digits of either case) as an opaque colour; any other text
// gives `fallback` unchanged.
ImU32 parse_hex_color(std::string_view text, ImU32 fallback);

}  // namespace app
