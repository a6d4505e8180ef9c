/*
 * Walks a camera's raw USB descriptors to collect the extension units of one video control
 * interface, then pairs a unit with a layout by its GUID. The resulting match supplies the unit id
 * and the fields, and two helpers read or replace the single byte a field names. Nothing here
 * talks to the device or keeps state between calls.
 */
#include "xu.h"

#include <algorithm>

namespace uvc::xu {

namespace {

constexpr uint8_t kInterfaceDescriptor = 0x04;
constexpr uint8_t kClassSpecificInterface = 0x24;
constexpr uint8_t kVideoClass = 0x0e;
constexpr uint8_t kVideoControlSubclass = 0x01;
constexpr uint8_t kExtensionUnitSubtype = 0x06;
constexpr size_t kExtensionUnitMinLength = 24;  // header, unit id, GUID, controls, pins, size, iExtension

}  // namespace

std::vector<ExtensionUnit> extension_units(std::span<const uint8_t> d, uint8_t control_interface) {
  std::vector<ExtensionUnit> out;
  bool in_control_interface = false;
  size_t pos = 0;
  while (pos + 2 <= d.size()) {
    size_t length = d[pos];
    // A length below 2 cannot cover its own two header bytes, and 0 would keep the loop at the
    // same position for ever. The second test keeps the reads below inside the span.
    if (length < 2 || pos + length > d.size()) break;
    uint8_t type = d[pos + 1];
    if (type == kInterfaceDescriptor && length >= 9) {
      // Each interface descriptor decides this anew, so units that follow another interface are
      // skipped.
      in_control_interface =
          d[pos + 2] == control_interface && d[pos + 5] == kVideoClass && d[pos + 6] == kVideoControlSubclass;
    } else if (in_control_interface && type == kClassSpecificInterface && length >= kExtensionUnitMinLength &&
               d[pos + 2] == kExtensionUnitSubtype) {
      ExtensionUnit unit;
      unit.unit_id = d[pos + 3];
      std::copy_n(d.begin() + static_cast<std::ptrdiff_t>(pos + 4), 16, unit.guid.begin());
      out.push_back(unit);
    }
    pos += length;
  }
  return out;
}

const std::vector<Layout>& known_layouts() {
  static const std::vector<Layout> layouts;
  return layouts;
}

// The match points into `layouts`, so that vector must outlive it and stay unmodified.
std::optional<Match> find_layout(const std::vector<ExtensionUnit>& units, const std::vector<Layout>& layouts) {
  for (const auto& unit : units)
    for (const auto& layout : layouts)
      if (layout.guid == unit.guid) return Match{unit.unit_id, &layout};
  return std::nullopt;
}

std::optional<uint8_t> read_byte(std::span<const uint8_t> value, const Field& field) {
  if (field.offset >= value.size()) return std::nullopt;
  return value[field.offset];
}

std::optional<std::vector<uint8_t>> with_byte(std::span<const uint8_t> value, const Field& field, uint8_t byte) {
  if (field.offset >= value.size()) return std::nullopt;
  std::vector<uint8_t> out(value.begin(), value.end());
  out[field.offset] = byte;
  return out;
}

}  // namespace uvc::xu
