/*
 * Builds the list of cameras an operator can choose from and stores the chosen id. Video devices
 * come from the platform, and Canon and Nikon cameras from a helper program for each kind; helper
 * ids carry a "canon:" or "nikon:" prefix, by which parse_dslr_camera_id later tells them from
 * webcams. A helper that fails adds a warning and does not end the listing. Saving accepts an id
 * only if it is in the list the caller passes, and loading checks the form of the id again.
 */
#include "camera/camera.h"

#include <nlohmann/json.hpp>

#include "base/fsutil.h"

#include "platform/capture.h"

namespace camera {

// Splits at the first colon, so "canon:usb:001" gives the device "usb:001". Prefixes are
// case-sensitive, and an empty device part gives no value. The returned view is valid only as long
// as the text behind id.
std::optional<std::pair<CameraHelperKind, std::string_view>> parse_dslr_camera_id(std::string_view id) {
  auto colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto prefix = id.substr(0, colon);
  auto device = id.substr(colon + 1);
  if (device.empty()) return std::nullopt;
  if (prefix == "canon") return std::pair{CameraHelperKind::Canon, device};
  if (prefix == "nikon") return std::pair{CameraHelperKind::Nikon, device};
  return std::nullopt;
}

bool is_dslr_camera_id(std::string_view id) { return parse_dslr_camera_id(id).has_value(); }

bool has_no_control_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // U+0080..U+009F are encoded as C2 80 .. C2 9F.
    if (c == 0xc2 && i + 1 < text.size()) {
      // The second byte decides: C2 85 is a control character and is refused, while C2 A0, the
      // no-break space, passes.
      auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9f) return false;
    }
  }
  return true;
}

namespace {

// An empty id passes, which lets save_selected_camera use it to clear the choice. The UTF-8 test
// comes before the control-character test, which assumes valid text.
bool valid_camera_id(std::string_view id) {
  return id.size() <= kMaxCameraIdBytes && is_valid_utf8(id) && has_no_control_characters(id);
}

}  // namespace

// Turns one entry of a helper's reply into a list entry. Without a usable id there is no value,
// and helper_camera_list skips that item alone.
std::optional<CameraEntry> helper_camera_entry(CameraHelperKind kind, const nlohmann::json& item) {
  if (!item.is_object()) return std::nullopt;
  auto id = item.find("id");
  if (id == item.end() || !id->is_string()) return std::nullopt;
  const auto& text = id->get_ref<const std::string&>();
  // The limit of 1018 leaves room for the six bytes of "canon:" or "nikon:", so the full id stays
  // within kMaxCameraIdBytes: 1018 + 6 = 1024.
  if (text.empty() || text.size() > kMaxHelperDeviceIdBytes || !has_no_control_characters(text)) return std::nullopt;
  std::string label(helper_label(kind));
  std::string base = label;
  // A name that is absent or not text falls back to the helper's label.
  if (auto name = item.find("name"); name != item.end() && name->is_string()) base = name->get<std::string>();
  std::string notice;
  // Comparing a JSON value that is not a string simply gives false. The camera stays in the list,
  // with the notice saying why it cannot be opened.
  if (auto why = item.find("cannotOpen"); why != item.end() && *why == "permission") {
    notice = (base.empty() ? label : base) +
             " cannot be opened: this user may not use its USB device (add the user to the plugdev group, or log in "
             "at the seat)";
  }
  // How the camera is reached: a helper names a camera on the network; one that says nothing (an
  // older helper) lists USB cameras only.
  auto connection = item.find("connection");
  const bool network = connection != item.end() && *connection == "network";
  return CameraEntry{std::string(helper_prefix(kind)) + ":" + text,
                     base + " (" + label + (network ? " network)" : " USB)"), std::move(notice)};
}

core::Result<std::vector<CameraEntry>> helper_camera_list(CameraHelperKind kind) {
  auto exe = helper_executable_path(kind);
  if (!exe) return std::unexpected(exe.error());
  std::error_code ec;
  // A helper that is not installed gives an empty list and no error, so list_cameras_from shows no
  // warning for it.
  if (!std::filesystem::exists(*exe, ec)) return std::vector<CameraEntry>{};
  auto tmp = camera_temp_dir();
  if (!tmp) return std::unexpected(tmp.error());
  // Each kind gets its own folder name, which keeps the status runs of the two helpers apart.
  auto media_root = *tmp / "Brivantis" / (std::string(helper_prefix(kind)) + "-status");
  auto reply = run_helper_command({{"command", "status"}}, media_root, helper_config().status_timeout, kind);
  if (!reply) return std::unexpected(reply.error());
  auto cams = reply->find("cameras");
  if (cams == reply->end() || !cams->is_array()) return core::fail_other("Invalid Canon device list");
  std::vector<CameraEntry> out;
  for (const auto& item : *cams) {
    // One malformed item costs only itself; the other cameras are still listed.
    if (auto e = helper_camera_entry(kind, item)) out.push_back(std::move(*e));
  }
  return out;
}

// The given devices come first, then Canon, then Nikon. A helper's error is turned into warning
// text, so it cannot hide the cameras found elsewhere.
CameraList list_cameras_from(std::vector<CameraEntry> devices) {
  CameraList list;
  list.cameras = std::move(devices);
  std::vector<std::string> warnings;
  for (auto kind : {CameraHelperKind::Canon, CameraHelperKind::Nikon}) {
    auto cams = helper_camera_list(kind);
    if (cams) {
      for (auto& c : *cams) {
        // The notice is copied before the entry is moved from on the next line.
        if (!c.notice.empty()) warnings.push_back(c.notice);
        list.cameras.push_back(std::move(c));
      }
    } else {
      warnings.push_back(std::string(helper_label(kind)) + " USB unavailable: " + cams.error().text);
    }
  }
  if (!warnings.empty()) {
    // The result has room for one warning text, so several are joined with a middle dot between
    // them.
    std::string w = warnings[0];
    for (std::size_t i = 1; i < warnings.size(); ++i) w += " \u00b7 " + warnings[i];
    list.warning = std::move(w);
  }
  return list;
}

core::Result<CameraList> list_cameras() {
  auto devices = platform::list_video_devices(helper_config().enumeration_timeout);
  // Unlike a helper failure, an error here ends the whole listing before either helper is asked.
  if (!devices) return std::unexpected(devices.error());
  std::vector<CameraEntry> entries;
  for (auto& d : *devices) entries.push_back({std::move(d.id), std::move(d.name)});
  return list_cameras_from(std::move(entries));
}

// Reduces a device path to its USB vendor and product part, so that spellings with "#" or a
// backslash, in either case, compare equal. "USB#VID_1234&PID_5678#7" is lowercased, its
// separators become backslashes, and the result is "usb\vid_1234&pid_5678"; the trailing instance
// part is dropped. Text without a USB vendor part gives no value.
std::optional<std::string> usb_device_key(std::string_view device_id) {
  std::string s(device_id);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '#') c = '\\';
  }
  // Found anywhere in the text, so a prefix in front of the USB part does no harm.
  auto at = s.find("usb\\vid_");
  if (at == std::string::npos) return std::nullopt;
  std::size_t begin = at + 4;  // after "usb\"
  std::size_t end = s.find('\\', begin);
  // Without a further separator the component runs to the end of the text.
  std::string comp = s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  // Trim white space from both ends (ASCII and the common Unicode spaces).
  auto is_space_at_front = [](const std::string& t) -> std::size_t {
    if (t.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (t.compare(0, 2, "\xc2\x85") == 0 || t.compare(0, 2, "\xc2\xa0") == 0) return 2;
    if (t.size() >= 3 && static_cast<unsigned char>(t[0]) == 0xe2 && static_cast<unsigned char>(t[1]) == 0x80) {
      unsigned char d = static_cast<unsigned char>(t[2]);
      if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
    }
    if (t.compare(0, 3, "\xe3\x80\x80") == 0 || t.compare(0, 3, "\xe1\x9a\x80") == 0 ||
        t.compare(0, 3, "\xe2\x81\x9f") == 0) {
      return 3;
    }
    return 0;
  };
  // Returns the byte length of the white-space character at the end, or 0 for none, so that the
  // loop below removes a multi-byte character whole.
  auto is_space_at_back = [](const std::string& t) -> std::size_t {
    if (t.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(t.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    for (const char* sp : {"\xc2\x85", "\xc2\xa0"}) {
      // The size test must come first: with a shorter string, size() - 2 would wrap round and
      // compare would throw.
      if (t.size() >= 2 && t.compare(t.size() - 2, 2, sp) == 0) return 2;
    }
    if (t.size() >= 3) {
      std::string tail = t.substr(t.size() - 3);
      if (static_cast<unsigned char>(tail[0]) == 0xe2 && static_cast<unsigned char>(tail[1]) == 0x80) {
        unsigned char d = static_cast<unsigned char>(tail[2]);
        if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
      }
      if (tail == "\xe3\x80\x80" || tail == "\xe1\x9a\x80" || tail == "\xe2\x81\x9f") return 3;
    }
    return 0;
  };
  while (std::size_t n = is_space_at_front(comp)) comp.erase(0, n);
  while (std::size_t n = is_space_at_back(comp)) comp.erase(comp.size() - n);
  if (comp.empty()) return std::nullopt;
  return "usb\\" + comp;
}

// An empty optional means that no camera was chosen, either because the file is missing or because
// it holds only line ends. Unreadable or malformed content is an error.
core::Result<std::optional<std::string>> load_selected_camera(const std::filesystem::path& data_dir) {
  auto path = data_dir / "camera.conf";
  auto read = fsutil::read_file(path, 64 * 1024);
  if (!read) {
    if (read.error().is_not_found()) return std::optional<std::string>{};
    return core::fail_other("Could not read " + path.string() + ": " + read.error().text);
  }
  std::string text = std::move(*read);
  if (!is_valid_utf8(text)) return core::fail_other("stream did not contain valid UTF-8");
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // This is how a cleared choice reads back: save_selected_camera writes a lone newline for an
  // empty id.
  if (text.empty()) return std::optional<std::string>{};
  if (!valid_camera_id(text)) return core::fail_other("invalid camera ID");
  return std::optional<std::string>(std::move(text));
}

core::Status save_selected_camera(const std::filesystem::path& data_dir, std::string_view id,
                                  const std::vector<CameraEntry>& cameras) {
  if (!valid_camera_id(id)) return core::fail_other("invalid camera ID");
  // An empty id clears the choice and skips the search; another id must match an entry in the
  // caller's list exactly.
  if (!id.empty()) {
    bool found = false;
    for (const auto& c : cameras) found = found || c.id == id;
    if (!found) return core::fail_other("camera is not available");
  }
  auto path = data_dir / "camera.conf";
  // The newline added here is stripped again on loading and is not part of the id.
  if (auto w = fsutil::write_file_atomic(path, std::string(id) + "\n"); !w)
    return core::fail_other("Could not write " + path.string() + ": " + w.error().text);
  return {};
}

}  // namespace camera
