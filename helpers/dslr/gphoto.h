#pragma once
// The helpers' layer over libgphoto2: finding the cameras of one make (USB by vendor, PTP/IP at the
// addresses of the make's variable), opening one, and the handful of camera calls the commands use.
// Every failure is a text: libgphoto2's own words, with the context's message when it gave one.
#include <gphoto2/gphoto2.h>

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "make.h"

namespace dslr {

template <class T>
using Result = std::expected<T, std::string>;

// A camera libgphoto2 can reach: its driver model name and its port ("usb:001,004", "ptpip:…").
struct Candidate {
  std::string model;
  std::string port;
  bool vendor_known = false;  // the USB vendor named the make; otherwise the manufacturer must
};

// The PTP/IP addresses of the make's variable ("127.0.0.1:15740,10.0.0.5"), as libgphoto2 ports.
// An item that is not an IPv4 address with an optional port is an error naming it.
Result<std::vector<std::string>> ptpip_ports(std::string_view spec);

// Cameras of this make: USB cameras whose driver names the make's vendor (or none: a PTP class
// match, checked by its manufacturer once open), then the PTP/IP cameras of the variable.
Result<std::vector<Candidate>> detect(const Make& make);

// Whether this user is refused the USB device node behind a port ("usb:001,004" is
// /dev/bus/usb/001/004): the camera is seen but cannot be opened. False for other ports.
bool usb_access_refused(const std::string& port);

// One opened camera; closing it (the destructor) releases it for the next program.
class Session {
 public:
  static Result<std::unique_ptr<Session>> open(const Candidate& where);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Camera* camera() { return camera_; }
  GPContext* context() { return context_; }
  const std::string& port() const { return port_; }
  const std::string& serial() const { return serial_; }
  const std::string& model() const { return model_; }
  const std::string& manufacturer() const { return manufacturer_; }
  // The id the booth knows the camera by: its serial number when it reports a usable one, else its port.
  std::string id() const;
  // Whether the last failure lost the connection: the session must then be closed.
  bool broken() const { return broken_; }

  // The text for a failed call: libgphoto2's text for the code, and the context's last message.
  std::string failure(int code);
  // The context's message since the last call (a camera that refused a value says so only there).
  std::string take_message() { return std::exchange(last_message_, std::string()); }
  void clear_message() { last_message_.clear(); }

  Result<std::vector<unsigned char>> preview();
  struct Shot {
    std::string name;  // the camera's file name ("IMG_0001.JPG", "capt0000.nef")
    std::string mime;
    std::vector<unsigned char> bytes;
  };
  // Takes one picture and returns every file it made (one, or a RAW and a JPEG), each downloaded
  // and removed from the camera unless keep_on_card; want_two waits for a second file.
  Result<std::vector<Shot>> capture(bool want_two, bool keep_on_card);

 private:
  Session() = default;
  Result<Shot> download(const CameraFilePath& path, bool keep_on_card);
  void drain_events();
  Camera* camera_ = nullptr;
  GPContext* context_ = nullptr;
  std::string port_, serial_, model_, manufacturer_;
  std::string last_message_;
  bool broken_ = false;
  friend void on_context_error(GPContext*, const char*, void*);
};

}  // namespace dslr
