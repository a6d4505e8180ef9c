// eosbridge and zbridge, the real programs on the real libgphoto2, driven by the booth's own helper
// road (camera list, stills, studio captures, DSLR settings, live view) against the simulated
// PTP/IP camera of tests/fakes/programs/ptpip_camera, as a Canon EOS and as a Nikon body.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "bridge.h"
#include "camera/camera.h"
#include "camera/camera_capture.h"
#include "camera/camera_helper.h"
#include "camera/camera_preview.h"
#include "camera/camera_settings.h"
#include "dslr_test_support.h"
#include "platform/helper_process.h"
#include "test_support.h"

using camera::CameraHelperKind;
using dslr_test::ptpip_var;
using dslr_test::SimulatedCamera;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

bool is_jpeg(const std::vector<std::uint8_t>& b) {
  return b.size() > 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A studio capture through the booth's own road: the files it hands to the import, read there
// (the media folder is gone once the call returns).
struct StudioShot {
  fs::path raw, jpeg;
  std::vector<std::uint8_t> raw_bytes, jpeg_bytes;
};
core::Result<StudioShot> studio(CameraHelperKind kind, std::string_view format) {
  StudioShot shot;
  auto r = camera::capture_helper_studio("SIM0001", format, kind,
                                         [&](const fs::path& capture, const std::optional<fs::path>& companion) {
                                           shot.raw = capture;
                                           shot.raw_bytes = read_bytes(capture);
                                           if (companion) {
                                             shot.jpeg = *companion;
                                             shot.jpeg_bytes = read_bytes(*companion);
                                           }
                                           return core::Result<json>(json{{"id", "original"}});
                                         });
  if (!r) return std::unexpected(r.error());
  return shot;
}

// The booth's helper live view on a thread of its own, counting frames until stopped.
class LiveView {
 public:
  explicit LiveView(CameraHelperKind kind) {
    thread_ = std::thread([this, kind] {
      camera::FrameSink sink;
      sink.take = [this](camera::PreviewFrame f) {
        if (f.width > 0 && f.height > 0 && f.width <= 640 && f.height <= 480) ++frames;
      };
      sink.done = [this] { return stop.load(); };
      result = views::live_view::run_helper_live_view("SIM0001", kind, sink);
      ended = true;
    });
  }
  ~LiveView() { finish(); }
  bool wait_for_frames(int n, std::chrono::seconds limit = std::chrono::seconds(40)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (frames.load() < n && !ended.load() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return frames.load() >= n;
  }
  core::Status finish() {
    stop = true;
    if (thread_.joinable()) thread_.join();
    return result;
  }
  std::atomic<int> frames{0};
  std::atomic<bool> stop{false}, ended{false};
  core::Status result;

 private:
  std::thread thread_;
};

// Another PTP/IP client that opens the camera's session and holds it: a second computer or program.
class OtherClient {
 public:
  explicit OtherClient(int port) {
    cmd_ = open_socket(port);
    std::vector<std::uint8_t> init(8 + 16 + 4 + 4, 0);
    put32(init, 0, static_cast<std::uint32_t>(init.size()));
    put32(init, 4, 1);  // init command request, an empty name
    put32(init, init.size() - 4, 0x00010000);
    if (cmd_ < 0 || ::send(cmd_, init.data(), init.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(init.size())) return;
    std::uint8_t ack[512];
    if (::recv(cmd_, ack, sizeof(ack), 0) < 12) return;
    evt_ = open_socket(port);
    std::vector<std::uint8_t> ev(12, 0);
    put32(ev, 0, 12);
    put32(ev, 4, 3);  // init event request
    put32(ev, 8, ack[8] | (ack[9] << 8));
    if (evt_ < 0 || ::send(evt_, ev.data(), ev.size(), MSG_NOSIGNAL) != 12) return;
    connected_ = ::recv(evt_, ack, sizeof(ack), 0) >= 8;
  }
  ~OtherClient() {
    if (cmd_ >= 0) ::close(cmd_);
    if (evt_ >= 0) ::close(evt_);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  bool connected() const { return connected_; }

 private:
  static void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static int open_socket(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  int cmd_ = -1, evt_ = -1;
  bool connected_ = false;
};

// Waits until the camera has no client (a helper that ended takes a moment to be seen going).
bool released(SimulatedCamera& cam) {
  for (int i = 0; i < 150; ++i) {
    if (cam.stats().value("connected", true) == false) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string text_of(const core::Result<std::vector<std::uint8_t>>& r) { return r ? "" : r.error().text; }

// A helper of this build started on `root` with its live view begun, as the booth's live view
// starts one; `error` is empty once the view runs.
struct LiveHelper {
  platform::HelperProcess process;
  camera::LineReceiver lines;
  std::string error;
};
LiveHelper start_live_helper(const fs::path& root, CameraHelperKind kind) {
  LiveHelper h;
  auto p = camera::spawn_camera_helper(root, kind);
  if (!p) {
    h.error = p.error().text;
    return h;
  }
  h.process = std::move(*p);
  h.lines = camera::start_line_reader(std::move(*h.process.take_stdout()));
  auto start = camera::helper_request(h.process, h.lines, {{"camera", "SIM0001"}, {"command", "live-start"}});
  if (!start) h.error = start.error().text;
  return h;
}

// One message to the helper that holds the camera, on its local socket, as another helper sends it.
std::string ask_holder(const SimulatedCamera& cam, const std::string& message) {
  const std::string port = "ptpip:127.0.0.1:" + std::to_string(cam.port()) + ":" + std::to_string(cam.port());
  const std::string name = "boothdesk-dslr " + port;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof(addr.sun_path) - 2));
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  std::string reply;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    std::string line = message + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n = 0;
    while (reply.find('\n') == std::string::npos && (n = ::recv(fd, buf, sizeof(buf), 0)) > 0) {
      reply.append(buf, static_cast<std::size_t>(n));
    }
  }
  if (fd >= 0) ::close(fd);
  return reply;
}

class DslrHelper : public ::testing::TestWithParam<CameraHelperKind> {};

std::string make_name(const ::testing::TestParamInfo<CameraHelperKind>& info) {
  return info.param == CameraHelperKind::Canon ? "Canon" : "Nikon";
}

}  // namespace

// The camera list, the settings object with the camera's own choices, and one change that sticks.
TEST_P(DslrHelper, ListsTheCameraAndRoundTripsItsSettings) {
  SimulatedCamera cam(GetParam());
  auto list = camera::helper_camera_list(GetParam());
  ASSERT_TRUE(list) << list.error().text;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, cam.prefix() + ":SIM0001");
  std::string model = GetParam() == CameraHelperKind::Canon ? "Canon EOS 5D Mark IV" : "Nikon D850";
  // The simulated camera is reached over PTP/IP: the list says it is on the network.
  EXPECT_EQ((*list)[0].name, model + " (" + std::string(camera::helper_label(GetParam())) + " network)");

  const std::string id = (*list)[0].id;
  auto settings = camera::exchange_dslr_settings(id, std::nullopt);
  ASSERT_TRUE(settings) << settings.error().text;
  for (const char* key :
       {"shutter", "aperture", "iso", "exposureCompensation", "meteringMode", "whiteBalance", "imageQuality"}) {
    SCOPED_TRACE(key);
    const json& options = (*settings)[std::string(key) + "Options"];
    ASSERT_TRUE(options.is_array());
    ASSERT_GE(options.size(), 3u);
    bool current_offered = false;
    for (const auto& o : options) {
      EXPECT_TRUE(o["label"].is_string());
      current_offered = current_offered || o["value"] == (*settings)[key];
    }
    EXPECT_TRUE(current_offered);
  }
  EXPECT_EQ((*settings)["isoOptions"][2]["label"], "400");
  if (GetParam() == CameraHelperKind::Canon) {
    EXPECT_EQ((*settings)["kelvin"], 5200);
    EXPECT_EQ((*settings)["kelvinSupported"], true);
  } else {
    EXPECT_EQ((*settings)["kelvinSupported"], false);
  }

  // One key at a time; the reply is the settings after the change, and the camera keeps it.
  auto changed =
      camera::exchange_dslr_settings(id, camera::CameraSettingChange{"iso", (*settings)["isoOptions"][2]["value"]});
  ASSERT_TRUE(changed) << changed.error().text;
  EXPECT_EQ((*changed)["iso"], (*settings)["isoOptions"][2]["value"]);
  auto again = camera::exchange_dslr_settings(id, std::nullopt);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ((*again)["iso"], (*changed)["iso"]);
  if (GetParam() == CameraHelperKind::Canon) {
    auto kelvin = camera::exchange_dslr_settings(id, camera::CameraSettingChange{"kelvin", nlohmann::json(6500)});
    ASSERT_TRUE(kelvin) << kelvin.error().text;
    EXPECT_EQ((*kelvin)["kelvin"], 6500);
    // Only whole Kelvin within what the camera takes; nothing reaches the camera otherwise.
    const std::vector<std::pair<nlohmann::json, std::string>> refused_kelvin = {
        {-5, "Value out of range for kelvin"},
        {99999999999LL, "Value out of range for kelvin"},
        {2499, "Value out of range for kelvin"},
        {10001, "Value out of range for kelvin"},
        {18446744073709551615ULL, "Value out of range for kelvin"},
        {5600.5, "Invalid value for kelvin"},
        {"6000", "Invalid value for kelvin"},
    };
    for (const auto& [value, text] : refused_kelvin) {
      SCOPED_TRACE(value.dump());
      auto r = camera::exchange_dslr_settings(id, camera::CameraSettingChange{"kelvin", value});
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, text);
    }
    auto kept = camera::exchange_dslr_settings(id, std::nullopt);
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_EQ((*kept)["kelvin"], 6500);
  }

  // A value the camera does not offer is refused with the helper's words; nothing changes.
  auto refused = camera::exchange_dslr_settings(id, camera::CameraSettingChange{"iso", nlohmann::json("12345")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "The camera does not offer 12345 for iso");
}

// Stills and studio captures: JPEG, RAW and the pair, each file handed back from inside its media
// root and gone from the camera afterwards.
TEST_P(DslrHelper, CapturesJpegRawAndPairs) {
  SimulatedCamera cam(GetParam());
  auto jpeg = camera::capture_helper_jpeg("SIM0001", GetParam());
  ASSERT_TRUE(jpeg) << text_of(jpeg);
  EXPECT_TRUE(is_jpeg(*jpeg));

  // The camera set to JPEG makes no RAW file: the studio gets a clear error and nothing.
  auto no_raw = studio(GetParam(), "raw");
  ASSERT_FALSE(no_raw);
  EXPECT_EQ(no_raw.error().text, "The camera saved no RAW file: set its image quality to a RAW option");

  EXPECT_EQ(cam.control("format raw+jpeg"), "ok");
  auto pair = studio(GetParam(), "jpeg-raw");
  ASSERT_TRUE(pair) << pair.error().text;
  EXPECT_TRUE(is_jpeg(pair->jpeg_bytes));
  EXPECT_GT(pair->raw_bytes.size(), 100000u);
  EXPECT_FALSE(is_jpeg(pair->raw_bytes));
  EXPECT_EQ(pair->raw.extension(), GetParam() == CameraHelperKind::Canon ? ".cr3" : ".nef");
  EXPECT_EQ(pair->raw.parent_path(), pair->jpeg.parent_path());
  EXPECT_EQ(pair->raw.parent_path().filename().string().rfind("brivantis-canon-", 0), 0u);

  EXPECT_EQ(cam.control("format raw"), "ok");
  auto raw = studio(GetParam(), "raw");
  ASSERT_TRUE(raw) << raw.error().text;
  EXPECT_FALSE(is_jpeg(raw->raw_bytes));
  // A JPEG still from a camera set to RAW only is refused rather than made up.
  auto still = camera::capture_helper_jpeg("SIM0001", GetParam());
  EXPECT_EQ(text_of(still), "The camera saved no JPEG: set its image quality to a JPEG or RAW+JPEG option");

  json stats = cam.stats();
  EXPECT_EQ(stats["captures"], 5);
  EXPECT_EQ(stats["objects"], 0) << "every picture was taken off the camera";
}

// The helper writes only into the media root it was given, and says so when it has none.
TEST_P(DslrHelper, FilesGoOnlyIntoTheMediaRoot) {
  SimulatedCamera cam(GetParam());
  test_support::TempDir dir;
  const fs::path root = dir.path() / "root";
  const std::string device = "SIM0001";
  const json capture = {
      {"autoFocus", true}, {"camera", device}, {"captureFormat", "jpeg"}, {"command", "studio-capture"}};

  // A media root that does not exist: a clear error, no file anywhere.
  auto missing = camera::run_helper_command(capture, root, std::chrono::seconds(60), GetParam());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "Media root unavailable: " + root.string());
  EXPECT_TRUE(fs::is_empty(dir.path()));

  fs::create_directory(root);
  auto reply = camera::run_helper_command(capture, root, std::chrono::seconds(60), GetParam());
  ASSERT_TRUE(reply) << reply.error().text;
  auto file = camera::check_helper_file(*reply, "path", fs::canonical(root));
  ASSERT_TRUE(file) << file.error().text;
  // Only the reported file, directly in the root: nothing beside it, nothing left half-written.
  std::vector<fs::path> everything;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) everything.push_back(e.path());
  EXPECT_EQ(everything, (std::vector<fs::path>{root, *file}));
}

// A still while the live view runs: the live view's helper holds the camera and takes the capture
// for the second helper between two frames; the view goes on afterwards.
TEST_P(DslrHelper, CapturesWhileTheLiveViewRuns) {
  SimulatedCamera cam(GetParam());
  LiveView live(GetParam());
  ASSERT_TRUE(live.wait_for_frames(3)) << (live.ended ? live.result.error().text : "no frames");
  auto jpeg = camera::capture_helper_jpeg("SIM0001", GetParam());
  ASSERT_TRUE(jpeg) << text_of(jpeg);
  EXPECT_TRUE(is_jpeg(*jpeg));
  int after_capture = live.frames.load();
  EXPECT_TRUE(live.wait_for_frames(after_capture + 3)) << "the live view stopped after the capture";
  auto settings = camera::exchange_dslr_settings(cam.prefix() + ":SIM0001", std::nullopt);
  EXPECT_TRUE(settings) << settings.error().text;
  auto ended = live.finish();
  EXPECT_TRUE(ended) << ended.error().text;
  EXPECT_TRUE(released(cam)) << "the camera is released when the live view ends";
  json stats = cam.stats();
  EXPECT_EQ(stats["sessions"], 1) << "one connection served the live view, the still and the settings";
  EXPECT_EQ(stats["refused"], 0);
}

// Faults of the camera come back as the helper's clear texts, and the helper recovers.
TEST_P(DslrHelper, FaultsComeBackAsClearErrors) {
  SimulatedCamera cam(GetParam());
  const std::string id = cam.prefix() + ":SIM0001";

  EXPECT_EQ(cam.control("fault card-full on"), "ok");
  auto full = camera::capture_helper_jpeg("SIM0001", GetParam());
  EXPECT_EQ(text_of(full).rfind("Camera card is full", 0), 0u) << text_of(full);
  EXPECT_EQ(cam.control("fault card-full off"), "ok");

  // A busy body refuses the release of either make, and the helper says so.
  EXPECT_EQ(cam.control("fault busy on"), "ok");
  auto busy = camera::capture_helper_jpeg("SIM0001", GetParam());
  EXPECT_EQ(text_of(busy).rfind("Camera is busy", 0), 0u) << text_of(busy);
  auto busy_set = camera::exchange_dslr_settings(id, camera::CameraSettingChange{"iso", nlohmann::json("200")});
  ASSERT_FALSE(busy_set);
  EXPECT_EQ(busy_set.error().text.rfind("Camera is busy", 0), 0u) << busy_set.error().text;
  EXPECT_EQ(cam.control("fault busy off"), "ok");

  // Another program holds the camera's one PTP/IP session: the helper says so, and gets the camera
  // once that program lets go. The helper that answered "busy" may still be letting go of the camera.
  ASSERT_TRUE(released(cam));
  {
    OtherClient other(cam.port());
    ASSERT_TRUE(other.connected());
    auto claimed = camera::capture_helper_jpeg("SIM0001", GetParam());
    EXPECT_EQ(text_of(claimed).rfind("Camera is busy or claimed by another program", 0), 0u) << text_of(claimed);
  }
  ASSERT_TRUE(released(cam));
  EXPECT_GE(cam.stats()["refused"], 1);

  // The connection breaks off in the middle of the picture: the capture fails, the next one works.
  int sessions = cam.stats()["sessions"];
  EXPECT_EQ(cam.control("fault drop-transfer"), "ok");
  auto dropped = camera::capture_helper_jpeg("SIM0001", GetParam());
  ASSERT_FALSE(dropped);
  EXPECT_EQ(text_of(dropped).rfind("Capture failed", 0), 0u) << text_of(dropped);
  auto next = camera::capture_helper_jpeg("SIM0001", GetParam());
  ASSERT_TRUE(next) << text_of(next);
  EXPECT_TRUE(is_jpeg(*next));
  EXPECT_EQ(cam.stats()["sessions"], sessions + 2);
}

// A helper killed in the live view leaves the camera free for the next one.
TEST_P(DslrHelper, KilledLiveViewHelperLeavesTheCameraFree) {
  SimulatedCamera cam(GetParam());
  test_support::TempDir dir;
  LiveHelper live = start_live_helper(dir.path(), GetParam());
  ASSERT_EQ(live.error, "");
  for (int i = 0; i < 3; ++i) {
    auto frame = camera::helper_request(live.process, live.lines, {{"command", "live-frame"}});
    ASSERT_TRUE(frame) << frame.error().text;
    EXPECT_TRUE(camera::check_helper_file(*frame, "path", fs::canonical(dir.path())));
  }

  ::kill(live.process.pid(), SIGKILL);
  live.process.kill_and_wait();
  EXPECT_TRUE(released(cam)) << "the camera saw the killed helper go";
  auto jpeg = camera::capture_helper_jpeg("SIM0001", GetParam());
  ASSERT_TRUE(jpeg) << text_of(jpeg);
  EXPECT_TRUE(is_jpeg(*jpeg));
}

// Links another program planted in the media root, at a frame's temporary name or at its own name,
// are replaced, never written through: the file they point at keeps its bytes.
TEST_P(DslrHelper, PlantedLinksInTheMediaRootAreNotFollowed) {
  SimulatedCamera cam(GetParam());
  test_support::TempDir dir;
  const fs::path root = dir.path() / "root";
  const fs::path outside = dir.path() / "outside.txt";
  fs::create_directory(root);
  std::ofstream(outside) << "keep me";
  fs::create_symlink(outside, root / "frame-1.jpg.tmp");
  fs::create_symlink(outside, root / "frame-2.jpg.tmp");
  fs::create_symlink(outside, root / "frame-3.jpg");
  LiveHelper live = start_live_helper(root, GetParam());
  ASSERT_EQ(live.error, "");
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    auto frame = camera::helper_request(live.process, live.lines, {{"command", "live-frame"}});
    ASSERT_TRUE(frame) << frame.error().text;
    auto file = camera::check_helper_file(*frame, "path", fs::canonical(root));
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_FALSE(fs::is_symlink(*file));
    EXPECT_TRUE(is_jpeg(read_bytes(*file)));
  }
  (void)live.process.write_stdin("{\"command\":\"shutdown\"}\n");
  live.process.kill_and_wait();
  auto kept = read_bytes(outside);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

// A camera that stops answering: the helper answers a live frame well inside the booth's 5 s and a
// capture at its own deadline, and ends once its input closes although the camera call still hangs.
TEST_P(DslrHelper, ASilentCameraIsAnsweredInTimeAndAnOrphanedHelperEnds) {
  using Clock = std::chrono::steady_clock;
  SimulatedCamera cam(GetParam());
  test_support::ScopedEnv deadline("BOOTHDESK_DSLR_CAPTURE_DEADLINE_S", "4");
  test_support::TempDir dir;
  LiveHelper live = start_live_helper(dir.path(), GetParam());
  ASSERT_EQ(live.error, "");
  ASSERT_EQ(cam.control("fault silent on"), "ok");

  struct Step {
    std::string request, error;
    std::chrono::milliseconds within;
  };
  const Step steps[] = {
      {R"({"command":"live-frame"})", "Live view failed: the camera did not answer within 3 s",
       std::chrono::milliseconds(4800)},
      {R"({"autoFocus":true,"camera":"SIM0001","captureFormat":"jpeg","command":"studio-capture"})",
       "Capture failed: the camera did not answer within 4 s", std::chrono::milliseconds(5800)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    const auto sent = Clock::now();
    ASSERT_TRUE(live.process.write_stdin(step.request + "\n"));
    std::string reply;
    ASSERT_EQ(live.lines.recv_for(reply, std::chrono::seconds(20)), camera::chan::RecvStatus::Value);
    EXPECT_LT(Clock::now() - sent, step.within);
    json r = json::parse(reply, nullptr, false);
    EXPECT_EQ(r.value("ok", true), false) << reply;
    EXPECT_EQ(r.value("error", ""), step.error) << reply;
  }

  live.process.close_stdin();
  const auto closed = Clock::now();
  bool ended = false;
  while (!ended && Clock::now() - closed < std::chrono::seconds(15)) {
    auto gone = live.process.has_exited();
    ended = gone && *gone;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended) << "the helper kept running after its input closed";
  live.process.kill_and_wait();
}

// Members of the wrong JSON type, on standard input and on the holder's local socket: each gets one
// clear reply and the helper goes on serving its live view.
TEST_P(DslrHelper, WrongTypedMembersGetOneReplyOnBothInputs) {
  SimulatedCamera cam(GetParam());
  test_support::TempDir dir;
  LiveHelper live = start_live_helper(dir.path(), GetParam());
  ASSERT_EQ(live.error, "");

  const std::string no_command = R"({"error":"Invalid request: expected an object with a command","ok":false})";
  const std::string bad_format = R"({"error":"Unsupported captureFormat: use jpeg, raw or jpeg-raw","ok":false})";
  const std::vector<std::pair<std::string, std::string>> from_input = {
      {R"({"command":5})", no_command},
      {R"({"command":{"a":1}})", no_command},
      {R"({"camera":"SIM0001","captureFormat":7,"command":"studio-capture"})", bad_format},
      {R"({"camera":5,"command":"settings-get"})", R"({"error":"Missing camera","ok":false})"},
  };
  for (const auto& [request, expected] : from_input) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(live.process.write_stdin(request + "\n"));
    std::string reply;
    ASSERT_EQ(live.lines.recv_for(reply, std::chrono::seconds(30)), camera::chan::RecvStatus::Value);
    EXPECT_EQ(reply, expected + "\n");
  }

  const std::string root = fs::canonical(dir.path()).string();
  const std::string invalid = R"({"error":"Invalid request","ok":false})";
  const std::vector<std::pair<std::string, std::string>> from_socket = {
      {R"({"identify":"yes"})", invalid},
      {R"({"identify":1})", invalid},
      {R"({"mediaRoot":")" + root + R"(","request":{"command":5}})", invalid},
      {R"({"mediaRoot":")" + root + R"(","request":5})", invalid},
      {R"({"mediaRoot":7,"request":{"command":"settings-get"}})", invalid},
      {R"({"mediaRoot":")" + root + R"(","request":{"captureFormat":7,"command":"studio-capture"}})", bad_format},
  };
  for (const auto& [message, expected] : from_socket) {
    SCOPED_TRACE(message);
    EXPECT_EQ(ask_holder(cam, message), expected + "\n");
  }

  auto frame = camera::helper_request(live.process, live.lines, {{"command", "live-frame"}});
  ASSERT_TRUE(frame) << frame.error().text;
  EXPECT_TRUE(camera::check_helper_file(*frame, "path", fs::canonical(dir.path())));
  (void)live.process.write_stdin("{\"command\":\"shutdown\"}\n");
  live.process.kill_and_wait();
}

// The helpers' request handler on its own, as the fuzzing calls it: a camera that stops answering
// in the middle of a capture with autofocus gets the capture answered at its deadline, and a request
// that waits behind the hung call is answered at its own.
TEST_P(DslrHelper, EveryRequestIsAnsweredByItsDeadlineWhateverTheCameraDoes) {
  using Clock = std::chrono::steady_clock;
  std::optional<SimulatedCamera> cam(std::in_place, GetParam());
  test_support::ScopedEnv deadline("BOOTHDESK_DSLR_CAPTURE_DEADLINE_S", "2");
  test_support::TempDir media;
  const bool canon = GetParam() == CameraHelperKind::Canon;
  test_support::ScopedEnv root(canon ? "BRIVANTIS_CANON_MEDIA_ROOT" : "BRIVANTIS_NIKON_MEDIA_ROOT",
                               media.path().string());
  auto bridge = std::make_unique<dslr::Bridge>(canon ? dslr::kCanon : dslr::kNikon);
  // One request on a thread of the test's, so that a handler that never returns fails the test
  // instead of hanging it; the camera's end unblocks it.
  auto ask = [&](const std::string& line, std::chrono::milliseconds within) -> json {
    auto reply = std::async(std::launch::async, [&] { return bridge->answer(line); });
    if (reply.wait_for(within) != std::future_status::ready) {
      ADD_FAILURE() << line << ": no answer within " << within.count() << " ms";
      cam.reset();
      (void)reply.get();
      return json::object();
    }
    auto text = reply.get();
    return text ? json::parse(*text, nullptr, false) : json();
  };

  json opened = ask(R"({"camera":"SIM0001","command":"settings-get"})", std::chrono::seconds(30));
  ASSERT_EQ(opened.value("ok", false), true) << opened.dump();
  ASSERT_EQ(cam->control("fault silent on"), "ok");
  struct Step {
    std::string request, error;
    std::chrono::milliseconds within;
  };
  const Step steps[] = {
      {R"({"autoFocus":true,"camera":"SIM0001","captureFormat":"jpeg","command":"studio-capture"})",
       "Capture failed: the camera did not answer within 2 s", std::chrono::milliseconds(3500)},
      {R"({"command":"live-frame"})", "Live view failed: the camera did not answer within 3 s",
       std::chrono::milliseconds(4500)},
  };
  for (const auto& step : steps) {
    if (!cam) break;
    SCOPED_TRACE(step.request);
    const auto sent = Clock::now();
    json r = ask(step.request, step.within);
    EXPECT_LT(Clock::now() - sent, step.within);
    EXPECT_EQ(r.value("ok", true), false) << r.dump();
    EXPECT_EQ(r.value("error", ""), step.error) << r.dump();
  }
  // The camera's end closes its connection: the hung call returns and the handler can close.
  cam.reset();
  bridge.reset();
}

INSTANTIATE_TEST_SUITE_P(Makes, DslrHelper, ::testing::Values(CameraHelperKind::Canon, CameraHelperKind::Nikon),
                         make_name);

// The protocol without a camera: every line gets one answer, in the booth's reply form.
TEST(DslrHelperProtocol, AnswersEveryLineWithoutACamera) {
  test_support::ScopedEnv no_canon("EOSBRIDGE_PTPIP_CAMERAS", std::nullopt);
  test_support::ScopedEnv no_nikon("ZBRIDGE_PTPIP_CAMERAS", std::nullopt);
  for (auto kind : {CameraHelperKind::Canon, CameraHelperKind::Nikon}) {
    platform::HelperSpawn spawn;
    spawn.program = fs::path(DSLR_HELPERS_DIR) / std::string(camera::helper_folder(kind)) /
                    std::string(camera::helper_executable(kind));
    auto p = platform::HelperProcess::spawn(spawn);
    ASSERT_TRUE(p) << p.error().text;
    auto lines = camera::start_line_reader(std::move(*p->take_stdout()));
    const std::string label(camera::helper_label(kind));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"command":"status"})", R"({"cameras":[],"ok":true})"},
        {R"(not json)", R"({"error":"Invalid request: not JSON","ok":false})"},
        {R"({"command":"zoom"})", R"({"error":"Unknown command: zoom","ok":false})"},
        {R"({"command":"settings-get"})", R"({"error":"Missing camera","ok":false})"},
        {R"({"camera":"X1","command":"settings-get"})",
         R"({"error":")" + label + R"( camera X1 not found","ok":false})"},
        {R"({"command":"live-frame"})", R"({"error":"Live view is not started","ok":false})"},
        {R"({"camera":"X1","captureFormat":"tiff","command":"studio-capture"})",
         R"({"error":")" + label + R"( camera X1 not found","ok":false})"},
    };
    for (const auto& [request, expected] : cases) {
      SCOPED_TRACE(request);
      ASSERT_TRUE(p->write_stdin(request + "\n"));
      std::string reply;
      ASSERT_EQ(lines.recv_for(reply, std::chrono::seconds(30)), camera::chan::RecvStatus::Value);
      EXPECT_EQ(reply, expected + "\n");
    }
    ASSERT_TRUE(p->write_stdin("{\"command\":\"shutdown\"}\n"));
    std::string none;
    EXPECT_EQ(lines.recv_for(none, std::chrono::seconds(10)), camera::chan::RecvStatus::Disconnected)
        << "shutdown gets no reply and ends the helper";
  }
}

// Addresses of the PTP/IP variable are checked before any connection is tried.
TEST(DslrHelperProtocol, RefusesABadCameraAddress) {
  test_support::ScopedEnv bad("EOSBRIDGE_PTPIP_CAMERAS", "127.0.0.1:15740,camera.example:99999");
  auto saved = camera::helper_config();
  auto c = saved;
  c.program_dir = fs::path(DSLR_HELPERS_DIR);
  camera::set_helper_config(c);
  auto list = camera::helper_camera_list(CameraHelperKind::Canon);
  camera::set_helper_config(saved);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().text, "Invalid PTP/IP camera address: camera.example:99999");
}

// The start-up clean-up: a media root left by a killed capture goes, with the guest's photo in it;
// one a running helper holds stays until that helper has gone, as do fresh ones and other names.
TEST(DslrHelperProtocol, StartUpRemovesOnlyAbandonedMediaRoots) {
  test_support::ScopedEnv no_canon("EOSBRIDGE_PTPIP_CAMERAS", std::nullopt);
  test_support::TempDir tmp;
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  auto folder = [&](const std::string& name, bool old) {
    fs::create_directory(tmp.path() / name);
    std::ofstream(tmp.path() / name / "capture-1.jpg") << "guest";
    if (old) fs::last_write_time(tmp.path() / name, two_days_ago);
    return tmp.path() / name;
  };
  const fs::path abandoned = folder("brivantis-canon-0b5c2a4e-7d0f-4c1e-9a3b-2f6d8e1c4a70", true);
  const fs::path settings = folder("brivantis-camera-settings-6f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b", true);
  const fs::path held = folder("brivantis-canon-live-1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", false);
  const fs::path fresh = folder("brivantis-canon-9e8d7c6b-5a4f-4e3d-8c2b-1a0f9e8d7c6b", false);
  const fs::path other = folder("someone-elses", true);

  auto saved = camera::helper_config();
  auto c = saved;
  c.program_dir = fs::path(DSLR_HELPERS_DIR);
  camera::set_helper_config(c);
  auto helper = camera::spawn_camera_helper(held, CameraHelperKind::Canon);
  camera::set_helper_config(saved);
  ASSERT_TRUE(helper) << helper.error().text;
  auto lines = camera::start_line_reader(std::move(*helper->take_stdout()));
  auto ready = camera::helper_request(*helper, lines, {{"command", "status"}});  // it runs, and holds its root
  ASSERT_TRUE(ready) << ready.error().text;
  fs::last_write_time(held, two_days_ago);

  EXPECT_EQ(camera::remove_abandoned_media_roots(tmp.path(), std::chrono::minutes(1)), 2u);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_TRUE(fs::exists(held / "capture-1.jpg"));
  EXPECT_TRUE(fs::exists(fresh / "capture-1.jpg"));
  EXPECT_TRUE(fs::exists(other / "capture-1.jpg"));

  ::kill(helper->pid(), SIGKILL);
  helper->kill_and_wait();
  EXPECT_EQ(camera::remove_abandoned_media_roots(tmp.path(), std::chrono::minutes(1)), 1u);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(fresh));
}
