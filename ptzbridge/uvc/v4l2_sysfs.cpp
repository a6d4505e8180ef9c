#include "v4l2_sysfs.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

#include "sysfs.h"
#include "usb_device_id.h"

namespace uvc::v4l2 {

namespace {

// "video12" -> 12; other names sort last.
long node_number(const std::string& node) {
  if (node.rfind("video", 0) != 0 || node.size() == 5) return -1;
  long n = 0;
  for (size_t i = 5; i < node.size(); ++i) {
    if (node[i] < '0' || node[i] > '9') return -1;
    n = n * 10 + (node[i] - '0');
    if (n > 1000000) return -1;
  }
  return n;
}

}  // namespace

Roots default_roots() {
  Roots roots;
  if (const char* s = std::getenv("PTZBRIDGE_SYSFS_ROOT"); s && *s) roots.sysfs = s;
  if (const char* d = std::getenv("PTZBRIDGE_DEV_ROOT"); d && *d) roots.dev = d;
  return roots;
}

std::vector<Node> enumerate(const Roots& roots, unsigned vendor) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(roots.sysfs / "class" / "video4linux", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (node_number(name) >= 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return node_number(a) < node_number(b); });

  std::vector<Node> out;
  std::set<std::string> seen;
  for (const auto& node : names) {
    auto identity = usb_device_id::identity_for_video_node(roots.sysfs, node);
    if (!identity || identity->vendor != vendor) continue;
    auto class_dir = roots.sysfs / "class" / "video4linux" / node;
    if (auto index = sysfs::read_attribute(class_dir / "index"); index && *index != "0") continue;
    std::string id = usb_device_id::format(*identity);
    if (!seen.insert(id).second) continue;
    auto usb_dir = usb_device_id::usb_device_dir_for_video_node(roots.sysfs, node);
    if (!usb_dir) continue;
    std::string name = sysfs::read_attribute(class_dir / "name").value_or("");
    if (name.empty()) name = sysfs::read_attribute(*usb_dir / "product").value_or("");
    if (name.empty()) name = "USB Camera";
    out.push_back(Node{node, name, id, *usb_dir});
  }
  return out;
}

}  // namespace uvc::v4l2
