/*
 * Points the shared helper configuration at a temporary folder for the lifetime of one object and
 * puts the old configuration back at the end. A test writes a script into a helper's folder, runs
 * the code that starts the helper, then reads the log from that same folder; process ids and media
 * roots are picked out of its lines. As the configuration is shared, objects that overlap must be
 * destroyed in reverse order of creation.
 */
#pragma once
// A temporary helper folder with the fake camera helper installed as eosbridge and zbridge, its
// fault script, its log, and short deadlines for the duration of a test.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera/camera_helper.h"
#include "platform/helper_process.h"

namespace camera_test {

namespace fs = std::filesystem;

class FakeHelpers {
 public:
  FakeHelpers() {
    root_ = fs::temp_directory_path() / ("fake-helpers-" + camera::random_uuid());
    for (auto kind : {camera::CameraHelperKind::Canon, camera::CameraHelperKind::Nikon}) {
      fs::create_directories(folder(kind));
      // Both kinds link to one program but have their own folder, which keeps their scripts and
      // logs apart.
      fs::create_symlink(fs::path(FAKES_DIR) / "fake_camera_helper",
                         folder(kind) / std::string(camera::helper_executable(kind)));
    }
    saved_ = camera::helper_config();
    // Starts from a copy, so settings not named below keep their values.
    camera::HelperConfig c = saved_;
    c.program_dir = root_;
    c.status_timeout = c.capture_timeout = c.settings_timeout = std::chrono::milliseconds(5000);
    c.request_timeout = std::chrono::milliseconds(2000);
    c.live_frame_interval = std::chrono::milliseconds(5);
    camera::set_helper_config(c);
  }
  ~FakeHelpers() {
    camera::set_helper_config(saved_);
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A copy would delete the folder and restore the configuration a second time.
  FakeHelpers(const FakeHelpers&) = delete;
  FakeHelpers& operator=(const FakeHelpers&) = delete;

  fs::path folder(camera::CameraHelperKind kind) const { return root_ / std::string(camera::helper_folder(kind)); }
  void remove(camera::CameraHelperKind kind) { fs::remove_all(folder(kind)); }

  // Replaces the kind's earlier script whole; the file is closed on return, so write it before the
  // helper starts.
  void script(const nlohmann::json& s, camera::CameraHelperKind kind = camera::CameraHelperKind::Canon) {
    std::ofstream(folder(kind) / "fake-script.json") << s.dump();
  }
  // Takes a plain function pointer, so a lambda passed here cannot capture anything. The change
  // lasts until the destructor.
  void configure(void (*change)(camera::HelperConfig&)) {
    auto c = camera::helper_config();
    change(c);
    camera::set_helper_config(c);
  }

  // Every line the helper received, and its pid and media root lines.
  std::vector<std::string> log(camera::CameraHelperKind kind = camera::CameraHelperKind::Canon) const {
    // A log that does not exist yet reads as no lines, so this can be called before any helper has
    // run.
    std::ifstream in(folder(kind) / "fake-log.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::vector<int> pids(camera::CameraHelperKind kind = camera::CameraHelperKind::Canon) const {
    std::vector<int> out;
    for (const auto& l : log(kind)) {
      // From "pid 4711 root=/tmp/a b", stoi reads 4711 and stops at the space.
      if (l.rfind("pid ", 0) == 0) out.push_back(std::stoi(l.substr(4)));
    }
    return out;
  }
  std::vector<fs::path> media_roots(camera::CameraHelperKind kind = camera::CameraHelperKind::Canon) const {
    std::vector<fs::path> out;
    for (const auto& l : log(kind)) {
      auto at = l.find(" root=");
      // The path starts after the six characters of " root=" and runs to the end of the line, so
      // spaces in it are kept.
      if (l.rfind("pid ", 0) == 0 && at != std::string::npos) out.emplace_back(l.substr(at + 6));
    }
    return out;
  }
  bool any_alive(camera::CameraHelperKind kind = camera::CameraHelperKind::Canon) const {
    // Goes through each logged pid, so a helper left over from before a restart counts too.
    for (int pid : pids(kind)) {
      if (platform::process_alive(pid)) return true;
    }
    return false;
  }

 private:
  fs::path root_;
  camera::HelperConfig saved_;
};

}  // namespace camera_test
