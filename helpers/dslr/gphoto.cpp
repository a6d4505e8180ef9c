/*
 * Finds cameras through libgphoto2, connects to one and takes live-view frames and pictures from
 * it. The driver and port lists are loaded once a process and shared: detect() scans USB with them
 * and adds the addresses from an environment variable, and Session::open() looks up a chosen
 * candidate in the same lists. A capture first empties the camera's event queue, then fires,
 * downloads the picture and waits for a second file. Library errors in an open session go through
 * failure(), which joins the error code with the text the context callback stored and marks the
 * session broken when the connection is gone.
 */
#include "gphoto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace dslr {
namespace {

// The driver and port lists, loaded once a process (loading them reads every camera driver).
struct Lists {
  CameraAbilitiesList* abilities = nullptr;
  GPPortInfoList* ports = nullptr;
  // Empty when both lists loaded. detect() and Session::open() check it before they touch the
  // lists, which may be missing or half filled otherwise.
  std::string error;
};

// A private folder holding only libgphoto2's PTP driver (a link to it), or nothing when it cannot
// be made: then every driver is loaded. BOOTHDESK_DSLR_ALL_DRIVERS=1 loads them all as well.
std::optional<std::string> ptp_driver_dir() {
  namespace fs = std::filesystem;
  if (const char* all = std::getenv("BOOTHDESK_DSLR_ALL_DRIVERS"); all != nullptr && std::strcmp(all, "1") == 0) {
    return std::nullopt;
  }
  const fs::path driver = fs::path(DSLR_GPHOTO2_DRIVERDIR) / "ptp2.so";
  std::error_code ec;
  if (!fs::exists(driver, ec)) return std::nullopt;
  // The user id in the name keeps users apart in the shared temporary folder: user 1000 gets
  // boothdesk-dslr-drivers-1000.
  const fs::path dir = fs::temp_directory_path(ec) / ("boothdesk-dslr-drivers-" + std::to_string(getuid()));
  if (ec) return std::nullopt;
  // A folder left by an earlier run is accepted here, so the check below must follow before it is
  // used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link standing in for the folder fails the
  // directory test. Mode 0700 & 077 is 0 and passes; 0755 & 077 is 055 and is refused.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    return std::nullopt;  // not a private folder of ours
  }
  const fs::path link = dir / "ptp2.so";
  // read_symlink returns an empty path when there is no link, so a missing link and one to another
  // driver are both replaced.
  if (fs::read_symlink(link, ec) != driver) {
    fs::remove(link, ec);
    fs::create_symlink(driver, link, ec);
    // Another helper starting at the same moment may create the link between the removal and this
    // creation. That failure is harmless if the link now points to the driver.
    if (ec && fs::read_symlink(link, ec) != driver) return std::nullopt;
  }
  return dir.string();
}

// The first call loads the lists and later calls return the same object. A failed load is not
// tried again: its error stays for the life of the process.
Lists& lists() {
  static Lists l;
  static std::once_flag once;
  std::call_once(once, [] {
    GPContext* ctx = gp_context_new();
    int r = gp_abilities_list_new(&l.abilities);
    if (r >= GP_OK) {
      // Canon and Nikon bodies that libgphoto2 can drive remotely all speak PTP: only its PTP
      // driver is loaded (every driver of the system takes seconds to load at each start).
      auto dir = ptp_driver_dir();
      r = dir ? gp_abilities_list_load_dir(l.abilities, dir->c_str(), ctx) : gp_abilities_list_load(l.abilities, ctx);
    }
    // Each step runs if the ones before it succeeded, so r still holds the first failure when the
    // error text is made.
    if (r >= GP_OK) r = gp_port_info_list_new(&l.ports);
    if (r >= GP_OK) r = gp_port_info_list_load(l.ports);
    if (r < GP_OK) l.error = std::string("libgphoto2 could not load its drivers: ") + gp_result_as_string(r);
    gp_context_unref(ctx);
  });
  return l;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The text of a widget of the status section ("serialnumber", "cameramodel", "manufacturer").
std::string text_config(Camera* camera, GPContext* ctx, const char* name) {
  CameraWidget* w = nullptr;
  if (gp_camera_get_single_config(camera, name, &w, ctx) < GP_OK) return "";
  const char* value = nullptr;
  std::string out;
  // The value belongs to the widget, so it is copied before the widget is freed.
  if (gp_widget_get_value(w, static_cast<void*>(&value)) >= GP_OK && value != nullptr) out = value;
  gp_widget_free(w);
  return trim(out);
}

// The codes after which failure() marks the session broken. A busy camera or a full card is not
// among them, so the session stays usable after those.
bool lost_connection(int code) {
  return code == GP_ERROR_IO || code == GP_ERROR_IO_READ || code == GP_ERROR_IO_WRITE || code == GP_ERROR_IO_UPDATE ||
         code == GP_ERROR_TIMEOUT || code == GP_ERROR_IO_USB_FIND || code == GP_ERROR_CAMERA_ERROR ||
         code == GP_ERROR_MODEL_NOT_FOUND;
}

}  // namespace

// libgphoto2 calls this with the session that open() registered. Just the latest text is kept,
// until failure() uses it or a caller clears it.
void on_context_error(GPContext*, const char* text, void* data) {
  auto* self = static_cast<Session*>(data);
  if (text != nullptr) self->last_message_ = trim(text);
}

// Turns a list separated by commas or spaces into port paths; "host:15741" becomes
// "ptpip:host:15741:15741". One invalid entry fails the whole list.
Result<std::vector<std::string>> ptpip_ports(std::string_view spec) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The last item sets i to size + 1, which ends the loop; an empty list takes one pass and gives
  // no ports.
  while (i <= spec.size()) {
    std::size_t end = spec.find_first_of(", ", i);
    if (end == std::string_view::npos) end = spec.size();
    std::string item(spec.substr(i, end - i));
    i = end + 1;
    // A comma followed by a space leaves an empty item between them.
    if (item.empty()) continue;
    std::string host = item;
    unsigned long port = 15740;
    if (auto colon = item.rfind(':'); colon != std::string::npos) {
      host = item.substr(0, colon);
      std::string digits = item.substr(colon + 1);
      // The five-digit limit keeps stoul from throwing on a huge number; 99999 still parses and is
      // refused by the range check.
      if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::unexpected("Invalid PTP/IP camera address: " + item);
      port = std::stoul(digits);
      if (port == 0 || port > 65535) return std::unexpected("Invalid PTP/IP camera address: " + item);
    }
    in_addr addr{};
    // inet_pton with AF_INET takes a dotted IPv4 address, so host names are refused.
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return std::unexpected("Invalid PTP/IP camera address: " + item);
    // The same port for the command and the event connection, as PTP/IP cameras listen.
    out.push_back("ptpip:" + host + ":" + std::to_string(port) + ":" + std::to_string(port));
  }
  return out;
}

Result<std::vector<Candidate>> detect(const Make& make) {
  Lists& l = lists();
  if (!l.error.empty()) return std::unexpected(l.error);
  std::vector<Candidate> out;
  GPContext* ctx = gp_context_new();
  CameraList* found = nullptr;
  gp_list_new(&found);
  // The lists loaded once (gp_camera_autodetect would load every driver again).
  int r = gp_abilities_list_detect(l.abilities, l.ports, found, ctx);
  if (r < GP_OK) {
    gp_list_free(found);
    gp_context_unref(ctx);
    return std::unexpected(std::string("Camera detection failed: ") + gp_result_as_string(r));
  }
  for (int i = 0; i < gp_list_count(found); ++i) {
    const char* model = nullptr;
    const char* port = nullptr;
    gp_list_get_name(found, i, &model);
    gp_list_get_value(found, i, &port);
    if (model == nullptr || port == nullptr || std::strncmp(port, "usb:", 4) != 0) continue;
    int at = gp_abilities_list_lookup_model(l.abilities, model);
    if (at < GP_OK) continue;
    CameraAbilities a;
    gp_abilities_list_get_abilities(l.abilities, at, &a);
    // A driver entry with vendor 0 names no maker, so it stays in the list with false as its last
    // field. The make's own vendor gives true, and another vendor's camera is dropped.
    if (a.usb_vendor != 0 && a.usb_vendor != make.usb_vendor) continue;
    out.push_back({model, port, a.usb_vendor == make.usb_vendor});
  }
  gp_list_free(found);
  gp_context_unref(ctx);
  if (const char* spec = std::getenv(std::string(make.ptpip_var).c_str())) {
    auto ports = ptpip_ports(spec);
    if (!ports) return std::unexpected(ports.error());
    // Network cameras are listed without being contacted; whether one answers shows when open()
    // connects.
    for (auto& p : *ports) out.push_back({"PTP/IP Camera", std::move(p), false});
  }
  return out;
}

bool usb_access_refused(const std::string& port) {
  unsigned bus = 0, device = 0;
  char end = 0;
  // The trailing %c catches extra text: "usb:001,005" converts two fields and passes,
  // "usb:001,005x" converts three and returns false.
  if (std::sscanf(port.c_str(), "usb:%u,%u%c", &bus, &device, &end) != 2) return false;
  char node[40];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, device);
  // The effective user's rights, as opening the node would have them (root is never refused).
  return ::faccessat(AT_FDCWD, node, R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// The session is owned by the pointer from the start, so each early return releases what was made
// so far through the destructor.
Result<std::unique_ptr<Session>> Session::open(const Candidate& where) {
  Lists& l = lists();
  if (!l.error.empty()) return std::unexpected(l.error);
  std::unique_ptr<Session> s(new Session());
  s->port_ = where.port;
  s->context_ = gp_context_new();
  gp_context_set_error_func(s->context_, on_context_error, s.get());
  int r = gp_camera_new(&s->camera_);
  // A failed gp_camera_new passes its code on, so one check covers both failures.
  int at = r < GP_OK ? r : gp_abilities_list_lookup_model(l.abilities, where.model.c_str());
  if (at < GP_OK) return std::unexpected("Camera driver not found for " + where.model);
  CameraAbilities a;
  gp_abilities_list_get_abilities(l.abilities, at, &a);
  gp_camera_set_abilities(s->camera_, a);
  int p = gp_port_info_list_lookup_path(l.ports, where.port.c_str());
  if (p < GP_OK) return std::unexpected("Camera port not found: " + where.port);
  GPPortInfo info;
  gp_port_info_list_get_info(l.ports, p, &info);
  // Driver and port must be set before gp_camera_init, which would otherwise search for a camera
  // itself.
  gp_camera_set_port_info(s->camera_, info);
  r = gp_camera_init(s->camera_, s->context_);
  if (r < GP_OK) {
    std::string text = s->failure(r);
    if (r == GP_ERROR_IO_USB_CLAIM || r == GP_ERROR_IO_LOCK || r == GP_ERROR_CAMERA_BUSY) {
      return std::unexpected("Camera is busy or claimed by another program: " + text);
    }
    // A PTP/IP camera that turns the connection away serves another computer or program.
    if (r == GP_ERROR && where.port.rfind("ptpip:", 0) == 0) {
      return std::unexpected("Camera is busy or claimed by another program: it refused the connection at " +
                             where.port);
    }
    return std::unexpected("Could not open the camera at " + where.port + ": " + text);
  }
  s->serial_ = text_config(s->camera_, s->context_, "serialnumber");
  s->model_ = text_config(s->camera_, s->context_, "cameramodel");
  s->manufacturer_ = text_config(s->camera_, s->context_, "manufacturer");
  if (s->model_.empty()) s->model_ = where.model;
  return s;
}

// The context goes last because closing the camera still uses it.
Session::~Session() {
  if (camera_ != nullptr) {
    gp_camera_exit(camera_, context_);
    gp_camera_unref(camera_);
  }
  if (context_ != nullptr) gp_context_unref(context_);
}

// The serial number when it has 1 to 1018 bytes and no control characters, else the port.
// Comparing as unsigned lets bytes from 0x80 up pass; as signed values they would be below 0x20.
std::string Session::id() const {
  bool usable = !serial_.empty() && serial_.size() <= 1018 && std::none_of(serial_.begin(), serial_.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  return usable ? serial_ : port_;
}

// Uses up the stored message, so call it once for each error: a second call would lose the detail
// in brackets.
std::string Session::failure(int code) {
  if (lost_connection(code)) broken_ = true;
  std::string text = gp_result_as_string(code);
  if (!last_message_.empty() && last_message_ != text) text += " (" + last_message_ + ")";
  last_message_.clear();
  return text;
}

Result<std::vector<unsigned char>> Session::preview() {
  CameraFile* file = nullptr;
  gp_file_new(&file);
  int r = gp_camera_capture_preview(camera_, file, context_);
  if (r < GP_OK) {
    gp_file_unref(file);
    return std::unexpected("Live view failed: " + failure(r));
  }
  const char* data = nullptr;
  unsigned long size = 0;
  gp_file_get_data_and_size(file, &data, &size);
  // The bytes belong to the file object and are copied before it is released.
  std::vector<unsigned char> bytes(data, data + size);
  gp_file_unref(file);
  return bytes;
}

Result<Session::Shot> Session::download(const CameraFilePath& path, bool keep_on_card) {
  CameraFile* file = nullptr;
  gp_file_new(&file);
  int r = gp_camera_file_get(camera_, path.folder, path.name, GP_FILE_TYPE_NORMAL, file, context_);
  if (r < GP_OK) {
    gp_file_unref(file);
    return std::unexpected("Capture failed: the picture could not be downloaded: " + failure(r));
  }
  Shot shot;
  shot.name = path.name;
  const char* data = nullptr;
  unsigned long size = 0;
  gp_file_get_data_and_size(file, &data, &size);
  shot.bytes.assign(data, data + size);
  const char* mime = nullptr;
  if (gp_file_get_mime_type(file, &mime) >= GP_OK && mime != nullptr) shot.mime = mime;
  gp_file_unref(file);
  // Pictures the camera kept in its memory are gone once read; those on its card are deleted.
  if (!keep_on_card) {
    (void)gp_camera_file_delete(camera_, path.folder, path.name, context_);
    // A failed deletion is ignored, and its message is cleared so that it does not turn up in the
    // next error's text.
    last_message_.clear();
  }
  return shot;
}

// Waits at most about 50 × 10 ms, stopping at the first quiet wait. The events are dropped; the
// files they name are neither read nor deleted.
void Session::drain_events() {
  // Files of an earlier capture that were never collected (a RAW+JPEG pair read as a JPEG).
  for (int i = 0; i < 50; ++i) {
    CameraEventType type;
    void* data = nullptr;
    if (gp_camera_wait_for_event(camera_, 10, &type, &data, context_) < GP_OK) break;
    free(data);
    if (type == GP_EVENT_TIMEOUT) break;
  }
  last_message_.clear();
}

Result<std::vector<Session::Shot>> Session::capture(bool want_two, bool keep_on_card) {
  // Must come before the shot, or a leftover file event would be taken for this capture's second
  // picture.
  drain_events();
  CameraFilePath path{};
  int r = gp_camera_capture(camera_, GP_CAPTURE_IMAGE, &path, context_);
  if (r < GP_OK) {
    std::string text = failure(r);
    // The driver's message can report a full card when the code itself is a more general one.
    if (r == GP_ERROR_NO_MEMORY || r == GP_ERROR_NO_SPACE || text.find("Store Full") != std::string::npos) {
      return std::unexpected("Camera card is full: " + text);
    }
    if (r == GP_ERROR_CAMERA_BUSY) return std::unexpected("Camera is busy: " + text);
    return std::unexpected("Capture failed: " + text);
  }
  std::vector<Shot> shots;
  auto first = download(path, keep_on_card);
  if (!first) return std::unexpected(first.error());
  shots.push_back(std::move(*first));
  // The second file of a RAW+JPEG capture comes as an event; wait a little for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(want_two ? 5000 : 300);
  // Running out of time is no error: the caller may get one shot even when it asked for two.
  while (std::chrono::steady_clock::now() < deadline && shots.size() < 2) {
    CameraEventType type;
    void* data = nullptr;
    r = gp_camera_wait_for_event(camera_, 100, &type, &data, context_);
    if (r < GP_OK) {
      free(data);
      // A lost connection fails the capture although the first picture is already here; other
      // errors end the wait and keep it.
      if (lost_connection(r)) return std::unexpected("Capture failed: " + failure(r));
      break;
    }
    if (type == GP_EVENT_FILE_ADDED && data != nullptr) {
      auto next = download(*static_cast<CameraFilePath*>(data), keep_on_card);
      // The path inside data is read during the download, so it is freed afterwards; the continue
      // below skips the second free.
      free(data);
      if (!next) return std::unexpected(next.error());
      shots.push_back(std::move(*next));
      continue;
    }
    free(data);
    // When two files are wanted, the completion event does not end the wait, as the second file
    // may still follow it.
    if (type == GP_EVENT_CAPTURE_COMPLETE && !want_two) break;
  }
  return shots;
}

}  // namespace dslr
