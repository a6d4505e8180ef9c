/*
 * Turns a "#rrggbb" setting into a packed opaque colour, giving the caller's fallback for
 * malformed text.
 */
#include "ui/colour_text.h"

namespace app {

namespace {
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

ImU32 parse_hex_color(std::string_view text, ImU32 fallback) {
  if (text.size() != 7 || text[0] != '#') return fallback;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hex(text[static_cast<std::size_t>(i) + 1]);
    if (v[i] < 0) return fallback;
  }
  // Two digits make one channel: "7c" is 7 * 16 + 12 = 124.
  return IM_COL32(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], 255);
}

}  // namespace app
