// The Canon and Nikon helpers' live view, frame by frame, through the simulated PTP/IP camera of
// the helpers' tests (a 960 × 640 JPEG a frame): one live-frame request as the booth's live view
// sends it, from writing the line to reading the reply, with eosbridge and then zbridge on the
// real libgphoto2. Beside it the booth's own part of a frame (reading the file, decoding it and
// fitting it into 640 × 480), printed and not judged. Prints the medians with their min–max and
// the load average; exits 1 when a helper's median frame takes more than 20 ms, 2 when the live
// view does not run.
//
//   build/bench/dslr_live_view [FRAMES]   (200 a make by default)
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera/camera_frame.h"
#include "camera/camera_helper.h"
#include "camera/camera_jpeg.h"
#include "pair_stats.h"
#include "platform/helper_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using camera::CameraHelperKind;

constexpr double kGoalMs = 20.0;
constexpr int kWarmUp = 20;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median = 0, min = 0, max = 0;
};
Spread spread(const std::vector<double>& v) {
  Spread s;
  if (v.empty()) return s;
  s.median = pair_stats::median(v);
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

// A private folder for the run, removed at its end.
struct Scratch {
  fs::path path;
  explicit Scratch(const std::string& name)
      : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + "-" + camera::random_uuid())) {
    fs::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

struct Run {
  std::vector<double> helper_ms, booth_ms;
  std::string error;
};

Run run_make(CameraHelperKind kind, int frames) {
  Run run;
  const bool canon = kind == CameraHelperKind::Canon;
  platform::HelperSpawn spawn;
  spawn.program = fs::path(BENCH_FAKES_DIR) / "ptpip_camera";
  spawn.args = {"--make", canon ? "canon" : "nikon"};
  auto cam = platform::HelperProcess::spawn(spawn);
  if (!cam) {
    run.error = cam.error().text;
    return run;
  }
  auto cam_lines = camera::start_line_reader(std::move(*cam->take_stdout()));
  std::string first;
  if (cam_lines.recv_for(first, std::chrono::seconds(10)) != camera::chan::RecvStatus::Value ||
      first.rfind("port ", 0) != 0) {
    run.error = "the simulated camera did not start";
    cam->kill_and_wait();
    return run;
  }
  const std::string address = "127.0.0.1:" + std::to_string(std::stoi(first.substr(5)));
  ::setenv(canon ? "EOSBRIDGE_PTPIP_CAMERAS" : "ZBRIDGE_PTPIP_CAMERAS", address.c_str(), 1);

  Scratch root("boothdesk-live-bench");
  auto helper = camera::spawn_camera_helper(fs::canonical(root.path), kind);
  if (!helper) {
    run.error = helper.error().text;
    cam->kill_and_wait();
    return run;
  }
  auto lines = camera::start_line_reader(std::move(*helper->take_stdout()));
  auto started = camera::helper_request(*helper, lines, {{"camera", "SIM0001"}, {"command", "live-start"}});
  if (!started) run.error = "live-start: " + started.error().text;

  const fs::path canonical_root = fs::canonical(root.path);
  for (int i = 0; run.error.empty() && i < frames + kWarmUp; ++i) {
    const auto sent = Clock::now();
    auto reply = camera::helper_request(*helper, lines, {{"command", "live-frame"}});
    const double helper_ms = ms_since(sent);
    if (!reply) {
      run.error = "live-frame: " + reply.error().text;
      break;
    }
    // The booth's part of the frame, as its live view does it.
    const auto read = Clock::now();
    auto file = camera::check_helper_file(*reply, "path", canonical_root);
    if (!file) {
      run.error = file.error().text;
      break;
    }
    std::ifstream in(*file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::error_code ec;
    fs::remove(*file, ec);
    auto frame = camera::jpeg::decode_preview(bytes, camera::kPreviewMaxWidth, camera::kPreviewMaxHeight,
                                              camera::jpeg::PreviewFit::Always);
    if (!frame) {
      run.error = frame.error().text;
      break;
    }
    const double booth_ms = ms_since(read);
    if (i < kWarmUp) continue;  // the camera opens its live view and makes its first frames
    run.helper_ms.push_back(helper_ms);
    run.booth_ms.push_back(booth_ms);
  }
  (void)helper->write_stdin("{\"command\":\"shutdown\"}\n", std::chrono::milliseconds(100));
  helper->close_stdin();
  for (int i = 0; i < 40; ++i) {
    auto gone = helper->has_exited();
    if (!gone || *gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  helper->kill_and_wait();
  (void)cam->write_stdin("quit\n");
  for (int i = 0; i < 40; ++i) {
    auto gone = cam->has_exited();
    if (!gone || *gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  cam->kill_and_wait();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  // libgphoto2 keeps its settings under HOME: a fresh one, as in the helpers' tests.
  Scratch home("boothdesk-live-bench-home");
  ::setenv("HOME", home.path.c_str(), 1);
  auto config = camera::helper_config();
  config.program_dir = fs::path(BENCH_DSLR_HELPERS_DIR);
  camera::set_helper_config(config);

  const std::string load_before = pair_stats::load_average();
  int status = 0;
  for (auto kind : {CameraHelperKind::Canon, CameraHelperKind::Nikon}) {
    const char* name = kind == CameraHelperKind::Canon ? "canon" : "nikon";
    Run run = run_make(kind, frames);
    if (!run.error.empty()) {
      std::printf("live-view %s  FAILED: %s\n", name, run.error.c_str());
      status = 2;
      continue;
    }
    const Spread h = spread(run.helper_ms), b = spread(run.booth_ms);
    const bool met = h.median <= kGoalMs;
    std::printf(
        "live-view %s  helper frame %.2f ms (min %.2f, max %.2f; %zu frames)  booth decode+fit %.2f ms (min %.2f, "
        "max %.2f)  goal <= %.0f ms %s  load %s\n",
        name, h.median, h.min, h.max, run.helper_ms.size(), b.median, b.min, b.max, kGoalMs, met ? "met" : "MISSED",
        pair_stats::load_average().c_str());
    if (!met && status == 0) status = 1;
  }
  std::printf("load before %s\n", load_before.c_str());
  return status;
}
