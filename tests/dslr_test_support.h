#pragma once
// The simulated PTP/IP camera (tests/fakes/programs/ptpip_camera) for the tests of the Canon and
// Nikon helpers: started on a port of its own on 127.0.0.1, driven by its control lines, and named
// to the helpers through the make's PTP/IP variable.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera/camera_helper.h"
#include "platform/helper_process.h"
#include "test_support.h"

namespace dslr_test {

namespace fs = std::filesystem;

inline const char* ptpip_var(camera::CameraHelperKind kind) {
  return kind == camera::CameraHelperKind::Canon ? "EOSBRIDGE_PTPIP_CAMERAS" : "ZBRIDGE_PTPIP_CAMERAS";
}

class SimulatedCamera {
 public:
  // `point_helpers`: the test process's environment names the camera to the helpers (which inherit
  // it), HOME is a fresh folder (libgphoto2 keeps its settings there), and the booth's helper road
  // uses the helpers of this build; a whole-program test passes these to the program instead.
  explicit SimulatedCamera(camera::CameraHelperKind kind, std::vector<std::string> extra_args = {},
                           bool point_helpers = true)
      : kind_(kind) {
    platform::HelperSpawn spawn;
    spawn.program = fs::path(FAKES_DIR) / "ptpip_camera";
    spawn.args = {"--make", kind == camera::CameraHelperKind::Canon ? "canon" : "nikon"};
    spawn.args.insert(spawn.args.end(), extra_args.begin(), extra_args.end());
    auto p = platform::HelperProcess::spawn(spawn);
    if (!p) throw std::runtime_error(p.error().text);
    process_ = std::move(*p);
    lines_ = camera::start_line_reader(std::move(*process_.take_stdout()));
    std::string first = line();
    if (first.rfind("port ", 0) != 0) throw std::runtime_error("simulated camera did not start: " + first);
    port_ = std::stoi(first.substr(5));
    if (!point_helpers) return;
    home_ = std::make_unique<test_support::TempDir>();
    ptpip_env_.emplace(ptpip_var(kind), address());
    home_env_.emplace("HOME", home_->path().string());
    saved_ = camera::helper_config();
    camera::HelperConfig c = *saved_;
    c.program_dir = fs::path(DSLR_HELPERS_DIR);
    // A sanitized helper on a loaded machine takes longer than the booth's 5 s to open the camera
    // for live-start; the other deadlines stay the booth's.
    c.request_timeout = std::chrono::seconds(30);
    camera::set_helper_config(c);
  }
  ~SimulatedCamera() {
    if (saved_) camera::set_helper_config(*saved_);
    (void)process_.write_stdin("quit\n");
    for (int i = 0; i < 100; ++i) {
      auto gone = process_.has_exited();
      if (!gone || *gone) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  // A control line ("fault busy on", "format raw+jpeg"); its answer.
  std::string control(const std::string& command) {
    if (!process_.write_stdin(command + "\n")) return "";
    return line();
  }
  nlohmann::json stats() {
    auto j = nlohmann::json::parse(control("stats"), nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string prefix() const { return std::string(camera::helper_prefix(kind_)); }

 private:
  std::string line() {
    std::string l;
    if (lines_.recv_for(l, std::chrono::seconds(10)) != camera::chan::RecvStatus::Value) return "";
    if (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
  }
  camera::CameraHelperKind kind_;
  platform::HelperProcess process_;
  camera::LineReceiver lines_;
  int port_ = 0;
  std::unique_ptr<test_support::TempDir> home_;
  std::optional<test_support::ScopedEnv> ptpip_env_, home_env_;
  std::optional<camera::HelperConfig> saved_;
};

}  // namespace dslr_test
