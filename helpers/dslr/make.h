#pragma once
// The two camera makes the helpers serve: eosbridge drives Canon cameras, zbridge Nikon cameras.
#include <cstdint>
#include <string_view>

namespace dslr {

struct Make {
  std::string_view program;    // "eosbridge" / "zbridge"
  std::string_view label;      // "Canon" / "Nikon"
  std::uint16_t usb_vendor;    // 0x04a9 / 0x04b0
  std::string_view media_var;  // where the booth names the media root
  std::string_view ptpip_var;  // cameras reached over PTP/IP: "host[:port]" items
};

inline constexpr Make kCanon{"eosbridge", "Canon", 0x04a9, "BRIVANTIS_CANON_MEDIA_ROOT", "EOSBRIDGE_PTPIP_CAMERAS"};
inline constexpr Make kNikon{"zbridge", "Nikon", 0x04b0, "BRIVANTIS_NIKON_MEDIA_ROOT", "ZBRIDGE_PTPIP_CAMERAS"};

}  // namespace dslr
