// The V4L2 backend: standard controls through VIDIOC_*_CTRL, vendor functions through
// UVCIOC_CTRL_QUERY on the extension unit found in the device's descriptors.
#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device.h"
#include "sysfs.h"
#include "usb_device_id.h"
#include "v4l2_sysfs.h"
#include "xu.h"

namespace uvc::detail {

namespace {

int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ::ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

uint32_t control_id(Control control) {
  switch (control) {
    case Control::Zoom:
      return V4L2_CID_ZOOM_ABSOLUTE;
    case Control::WhiteBalanceAuto:
      return V4L2_CID_AUTO_WHITE_BALANCE;
    case Control::WhiteBalanceTemperature:
      return V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    case Control::ExposureAuto:
      return V4L2_CID_EXPOSURE_AUTO;
    case Control::ExposureAbsolute:
      return V4L2_CID_EXPOSURE_ABSOLUTE;
  }
  return 0;
}

class V4l2Device : public Device {
 public:
  explicit V4l2Device(const UVCCameraInfo& camera) : usb_dir_(camera.usb_dir) {
    auto roots = v4l2::default_roots();
    if (!camera.node.empty() && camera.node.find('/') == std::string::npos)
      fd_ = ::open((roots.dev / camera.node).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (auto identity = usb_device_id::parse(camera.device_id)) interface_ = static_cast<uint8_t>(identity->interface);
  }
  ~V4l2Device() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool range(Control control, CameraControlInfo& out) override {
    if (fd_ < 0) return false;
    v4l2_queryctrl q{};
    q.id = control_id(control);
    if (xioctl(fd_, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return false;
    out.min = q.minimum;
    out.max = q.maximum;
    out.step = q.step;
    out.default_value = q.default_value;
    return true;
  }

  bool get(Control control, int32_t& value) override {
    if (fd_ < 0) return false;
    v4l2_control c{};
    c.id = control_id(control);
    if (xioctl(fd_, VIDIOC_G_CTRL, &c) != 0) return false;
    value = c.value;
    if (control == Control::ExposureAuto) value = c.value == V4L2_EXPOSURE_MANUAL ? 0 : 1;
    return true;
  }

  bool set(Control control, int32_t value) override {
    if (fd_ < 0) return false;
    if (control == Control::ExposureAuto) {
      // UVC cameras offer aperture priority as their automatic mode; some offer full auto.
      if (value == 0) return set_raw(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
      return set_raw(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY) ||
             set_raw(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO);
    }
    return set_raw(control_id(control), value);
  }

  bool extend_status(ExtendStatus& status) override {
    if (fd_ < 0) return false;
    if (const auto* layout = vendor_layout())
      for (const auto& [function, field] : layout->functions)
        if (auto on = read_flag(field)) status[function] = *on;
    return true;
  }

  bool set_extend(ExtendFuction function, bool enable) override {
    const auto* layout = vendor_layout();
    if (!layout) return false;
    auto it = layout->functions.find(function);
    return it != layout->functions.end() && write_flag(it->second, enable);
  }

  bool gesture_status(GestureStatus& status) override {
    if (fd_ < 0) return false;
    if (const auto* layout = vendor_layout())
      for (const auto& [gesture, field] : layout->gestures)
        if (auto on = read_flag(field)) status[gesture] = *on;
    return true;
  }

  bool set_gesture(Gesture gesture, bool enable) override {
    const auto* layout = vendor_layout();
    if (!layout) return false;
    auto it = layout->gestures.find(gesture);
    return it != layout->gestures.end() && write_flag(it->second, enable);
  }

  bool set_all_gestures(bool enable) override {
    const auto* layout = vendor_layout();
    return layout && layout->all_gestures && write_flag(*layout->all_gestures, enable);
  }

  bool video_mode(VideoMode& mode) override {
    const auto* layout = vendor_layout();
    if (!layout || !layout->video_mode) return false;
    auto value = xu_get(layout->video_mode->selector);
    if (!value) return false;
    auto byte = xu::read_byte(*value, *layout->video_mode);
    if (!byte) return false;
    mode = static_cast<VideoMode>(*byte);
    return true;
  }

  bool set_video_mode(VideoMode mode) override {
    const auto* layout = vendor_layout();
    return layout && layout->video_mode && write_byte(*layout->video_mode, static_cast<uint8_t>(mode));
  }

  bool serial_number(std::string& serial) override {
    if (usb_dir_.empty()) return false;
    auto text = sysfs::read_attribute(std::filesystem::path(usb_dir_) / "serial");
    if (!text) return false;
    serial = *text;
    return true;
  }

  bool switch_normal_mode() override {
    const auto* layout = vendor_layout();
    return layout && layout->normal_mode && write_byte(*layout->normal_mode, layout->normal_mode->on);
  }

 private:
  bool set_raw(uint32_t id, int32_t value) {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return xioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
  }

  // The vendor unit's layout, looked up once per controller.
  const xu::Layout* vendor_layout() {
    if (looked_up_) return match_ ? match_->layout : nullptr;
    looked_up_ = true;
    if (fd_ < 0 || usb_dir_.empty() || !interface_) return nullptr;
    auto raw = sysfs::read_file(std::filesystem::path(usb_dir_) / "descriptors", 1 << 16);
    if (!raw) return nullptr;
    std::vector<uint8_t> bytes(raw->begin(), raw->end());
    match_ = xu::find_layout(xu::extension_units(bytes, *interface_), xu::known_layouts());
    return match_ ? match_->layout : nullptr;
  }

  bool xu_query(uint8_t selector, uint8_t query, std::span<uint8_t> data) {
    uvc_xu_control_query q{};
    q.unit = match_->unit_id;
    q.selector = selector;
    q.query = query;
    q.size = static_cast<uint16_t>(data.size());
    q.data = data.data();
    return xioctl(fd_, UVCIOC_CTRL_QUERY, &q) == 0;
  }

  std::optional<std::vector<uint8_t>> xu_get(uint8_t selector) {
    uint8_t len_bytes[2] = {0, 0};
    if (!xu_query(selector, UVC_GET_LEN, len_bytes)) return std::nullopt;
    uint16_t length = static_cast<uint16_t>(len_bytes[0] | (len_bytes[1] << 8));
    if (length == 0) return std::nullopt;
    std::vector<uint8_t> value(length);
    if (!xu_query(selector, UVC_GET_CUR, value)) return std::nullopt;
    return value;
  }

  std::optional<bool> read_flag(const xu::Field& field) {
    auto value = xu_get(field.selector);
    if (!value) return std::nullopt;
    auto byte = xu::read_byte(*value, field);
    if (!byte) return std::nullopt;
    return *byte == field.on;
  }

  bool write_byte(const xu::Field& field, uint8_t byte) {
    auto value = xu_get(field.selector);
    if (!value) return false;
    auto updated = xu::with_byte(*value, field, byte);
    return updated && xu_query(field.selector, UVC_SET_CUR, *updated);
  }

  bool write_flag(const xu::Field& field, bool enable) { return write_byte(field, enable ? field.on : field.off); }

  int fd_ = -1;
  std::string usb_dir_;
  std::optional<uint8_t> interface_;
  bool looked_up_ = false;
  std::optional<xu::Match> match_;
};

// The driver's own word on a node, when it can be opened: whether it captures video, and its
// card name. Nothing when the node cannot be opened (busy, no permission, or a test tree).
struct Capability {
  bool captures = false;
  std::string card;
};

std::optional<Capability> query_capability(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  v4l2_capability cap{};
  int r = xioctl(fd, VIDIOC_QUERYCAP, &cap);
  ::close(fd);
  if (r != 0) return std::nullopt;
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  const char* card = reinterpret_cast<const char*>(cap.card);
  return Capability{(caps & V4L2_CAP_VIDEO_CAPTURE) != 0, std::string(card, ::strnlen(card, sizeof cap.card))};
}

}  // namespace

bool v4l2_list(std::vector<UVCCameraInfo>& cameras) {
  auto roots = v4l2::default_roots();
  for (auto& node : v4l2::enumerate(roots)) {
    UVCCameraInfo info;
    info.name = node.name;
    if (auto cap = query_capability(roots.dev / node.node)) {
      if (!cap->captures) continue;
      if (!cap->card.empty()) info.name = cap->card;
    }
    info.device_id = node.device_id;
    info.node = node.node;
    info.usb_dir = node.usb_dir.string();
    cameras.push_back(std::move(info));
  }
  return true;
}

std::unique_ptr<Device> v4l2_open(const UVCCameraInfo& camera) { return std::make_unique<V4l2Device>(camera); }

}  // namespace uvc::detail
