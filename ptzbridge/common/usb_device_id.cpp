/*
 * Converts between a USB video interface's identity and its device id text, and finds that
 * identity in sysfs. A node name is first resolved to its real interface directory, whose parent
 * is the USB device; the hexadecimal attributes and the parent's directory name then fill the
 * identity, which format() turns into text. parse() goes the other way and is strict about layout
 * but not about letter case. No state is kept, and a failed step yields an empty optional.
 */
#include "usb_device_id.h"

#include <cstdio>
#include <system_error>

#include "sysfs.h"

namespace usb_device_id {

namespace {

constexpr std::string_view kPrefix = "\\\\?\\usb#";
constexpr std::string_view kSuffix = "#{e5323777-f976-4f5b-9b55-b94699c46e44}\\global";

// Handles ASCII letters alone, so the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Exactly `digits` hexadecimal digits.
std::optional<unsigned> parse_hex(std::string_view text, size_t digits) {
  // The fixed width refuses shortened or padded numbers: with four digits, "2e1a" gives 11802 and
  // "e1a" gives nothing.
  if (text.size() != digits) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    c = ascii_lower(c);
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else
      return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

std::optional<unsigned> read_hex_attribute(const std::filesystem::path& file, size_t digits) {
  auto text = sysfs::read_attribute(file);
  if (!text) return std::nullopt;
  return parse_hex(*text, digits);
}

// The name becomes one path component below class/video4linux, so a separator or a dot name that
// could lead elsewhere is refused.
bool plain_node_name(std::string_view node) {
  if (node.empty() || node == "." || node == "..") return false;
  for (char c : node)
    if (c == '/' || c == '\0') return false;
  return true;
}

// The USB interface directory a V4L2 node hangs off, resolved through the symbolic links.
std::optional<std::filesystem::path> interface_dir(const std::filesystem::path& sysfs_root, std::string_view node) {
  if (!plain_node_name(node)) return std::nullopt;
  std::error_code ec;
  // The links must be resolved before parent_path() is used: the parent of the unresolved path is
  // the node's class entry, not the USB device.
  auto dir = std::filesystem::canonical(sysfs_root / "class" / "video4linux" / std::string(node) / "device", ec);
  if (ec) return std::nullopt;
  // A node that is not on USB has no interface number here and ends as nothing.
  if (!std::filesystem::exists(dir / "bInterfaceNumber", ec)) return std::nullopt;
  auto parent = dir.parent_path();
  if (!std::filesystem::exists(parent / "idVendor", ec) || !std::filesystem::exists(parent / "idProduct", ec))
    return std::nullopt;
  return dir;
}

}  // namespace

std::string format(const UsbIdentity& id) {
  char head[64];
  // The masks hold the fields to their widths, so the head is always 24 characters and fits the
  // buffer.
  std::snprintf(head, sizeof head, "vid_%04x&pid_%04x&mi_%02x#", id.vendor & 0xffffu, id.product & 0xffffu,
                id.interface & 0xffu);
  std::string instance = id.instance;
  for (char& c : instance)
    if (c == '#' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  std::string out(kPrefix);
  out += head;
  out += instance;
  out += kSuffix;
  return out;
}

std::optional<UsbIdentity> parse(std::string_view id) {
  // Ensures that prefix and suffix cannot overlap and that the body length below does not wrap
  // around.
  if (id.size() < kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (!iequals(id.substr(0, kPrefix.size()), kPrefix)) return std::nullopt;
  if (!iequals(id.substr(id.size() - kSuffix.size()), kSuffix)) return std::nullopt;
  std::string_view body = id.substr(kPrefix.size(), id.size() - kPrefix.size() - kSuffix.size());
  // vid_XXXX&pid_XXXX&mi_XX#instance
  if (body.size() < 25) return std::nullopt;
  if (!iequals(body.substr(0, 4), "vid_") || !iequals(body.substr(8, 5), "&pid_") ||
      !iequals(body.substr(17, 4), "&mi_") || body[23] != '#')
    return std::nullopt;
  auto vendor = parse_hex(body.substr(4, 4), 4);
  auto product = parse_hex(body.substr(13, 4), 4);
  auto interface = parse_hex(body.substr(21, 2), 2);
  if (!vendor || !product || !interface) return std::nullopt;
  std::string_view instance = body.substr(24);
  // These separators never come out of format() inside an instance, so a text holding them is not
  // one of its ids.
  if (instance.empty() || instance.find('#') != std::string_view::npos || instance.find('\\') != std::string_view::npos)
    return std::nullopt;
  return UsbIdentity{*vendor, *product, *interface, std::string(instance)};
}

std::optional<UsbIdentity> identity_for_video_node(const std::filesystem::path& sysfs_root, std::string_view node) {
  auto dir = interface_dir(sysfs_root, node);
  if (!dir) return std::nullopt;
  auto parent = dir->parent_path();
  auto interface = read_hex_attribute(*dir / "bInterfaceNumber", 2);
  auto vendor = read_hex_attribute(parent / "idVendor", 4);
  auto product = read_hex_attribute(parent / "idProduct", 4);
  if (!interface || !vendor || !product) return std::nullopt;
  // The device's directory name is its port path, such as "1-2.3".
  std::string instance = parent.filename().string();
  if (instance.empty()) return std::nullopt;
  return UsbIdentity{*vendor, *product, *interface, instance};
}

std::optional<std::string> device_id_for_video_node(const std::filesystem::path& sysfs_root, std::string_view node) {
  auto identity = identity_for_video_node(sysfs_root, node);
  if (!identity) return std::nullopt;
  return format(*identity);
}

std::optional<std::filesystem::path> usb_device_dir_for_video_node(const std::filesystem::path& sysfs_root,
                                                                   std::string_view node) {
  auto dir = interface_dir(sysfs_root, node);
  if (!dir) return std::nullopt;
  return dir->parent_path();
}

}  // namespace usb_device_id
