#pragma once
// The vendor functions live in a UVC extension unit. This file finds the unit in the device's
// descriptors (sysfs "descriptors": the device descriptor followed by the raw configuration
// descriptors) and says which control selector and byte carries each function. Pure data work,
// so it is tested without a camera; v4l2_device.cpp does the UVCIOC_CTRL_QUERY calls.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "uvc.h"

namespace uvc::xu {

using Guid = std::array<uint8_t, 16>;  // guidExtensionCode, bytes as they appear on the wire

struct ExtensionUnit {
  uint8_t unit_id = 0;
  Guid guid{};
};

// The extension units (VC_EXTENSION_UNIT) of the video control interface numbered
// `control_interface`, in descriptor order. Truncated or malformed descriptors end the walk.
std::vector<ExtensionUnit> extension_units(std::span<const uint8_t> descriptors, uint8_t control_interface);

// One byte of a control's value: a switch reads on when the byte equals `on`, and is written as
// `on` or `off`; a mode is the byte itself.
struct Field {
  uint8_t selector = 0;
  uint16_t offset = 0;
  uint8_t on = 1;
  uint8_t off = 0;
};

// Where one camera family keeps its vendor functions. A function without an entry is one we do
// not know the selector of: it is reported as not offered.
struct Layout {
  Guid guid{};
  std::map<ExtendFuction, Field> functions;
  std::map<Gesture, Field> gestures;
  std::optional<Field> all_gestures;
  std::optional<Field> video_mode;
  std::optional<Field> normal_mode;  // writing `on` restarts the camera in normal UVC mode
};

// The layouts we know. None yet: the vendor's unit and selectors are not known to us, so on a
// real camera every vendor function is reported as not offered.
const std::vector<Layout>& known_layouts();

struct Match {
  uint8_t unit_id = 0;
  const Layout* layout = nullptr;
};

// The first unit whose GUID has a layout.
std::optional<Match> find_layout(const std::vector<ExtensionUnit>& units, const std::vector<Layout>& layouts);

// The byte at the field's offset of a control's current value.
std::optional<uint8_t> read_byte(std::span<const uint8_t> value, const Field& field);
// The value with the field's byte replaced; nothing when the offset lies outside.
std::optional<std::vector<uint8_t>> with_byte(std::span<const uint8_t> value, const Field& field, uint8_t byte);

}  // namespace uvc::xu
