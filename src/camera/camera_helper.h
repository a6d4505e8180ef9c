#pragma once
// The Canon and Nikon camera helpers: where they are found, how one is started, the JSON request
// and reply lines, the deadlines, the check of files they hand back, and how one is ended.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"
#include "camera/camera_channel.h"
#include "platform/helper_process.h"

namespace camera {

enum class CameraHelperKind { Canon, Nikon };

std::string_view helper_prefix(CameraHelperKind kind);      // "canon" / "nikon"
std::string_view helper_label(CameraHelperKind kind);       // "Canon" / "Nikon"
std::string_view helper_folder(CameraHelperKind kind);      // "canon-camera" / "nikon-camera"
std::string_view helper_executable(CameraHelperKind kind);  // "eosbridge" / "zbridge"
std::string_view helper_media_root_var(CameraHelperKind kind);

// Process-wide settings of the helper road; tests replace the folder and shorten the deadlines.
struct HelperConfig {
  // The folder holding canon-camera/ and nikon-camera/; nothing: the running program's folder.
  std::optional<std::filesystem::path> program_dir;
  // The folder holding insta360-camera/; nothing: the running program's folder.
  std::optional<std::filesystem::path> insta360_dir;
  std::chrono::milliseconds status_timeout{30000};
  std::chrono::milliseconds capture_timeout{70000};
  std::chrono::milliseconds settings_timeout{20000};
  std::chrono::milliseconds request_timeout{5000};  // one request to a running helper
  std::chrono::milliseconds live_frame_interval{100};
  std::chrono::milliseconds exit_poll{25};             // between checks for a helper's exit
  int live_exit_checks = 20;                           // checks after a live view's shutdown line
  std::chrono::milliseconds ptzbridge_timeout{15000};  // one ptzbridge run
  std::chrono::milliseconds enumeration_timeout{10000};
  std::chrono::milliseconds webcam_capture_timeout{20000};  // one webcam still, start to JPEG
  std::chrono::milliseconds still_frame_wait{5000};         // a webcam still waits this long for frames
  std::chrono::milliseconds preview_stall{5000};            // a webcam preview without frames ends
  std::chrono::milliseconds preview_interval{66};           // between webcam preview passes
};
HelperConfig helper_config();
void set_helper_config(const HelperConfig& config);

using LineSender = chan::Sender<std::string>;
using LineReceiver = chan::Receiver<std::string>;

// The largest reply line, line feed included.
inline constexpr std::size_t kMaxHelperLine = 131072;

// The private temporary folder under which every media root is made.
core::Result<std::filesystem::path> camera_temp_dir();

// Removes the media roots in `temp_dir` that no helper holds any more and that were last changed
// at least `min_age` ago: what a booth or helper that was killed mid-capture left (a guest's
// photo among it). Returns how many were removed. Run once at start-up.
std::size_t remove_abandoned_media_roots(const std::filesystem::path& temp_dir, std::chrono::nanoseconds min_age);
// A random version-4 UUID, hyphenated, lower case.
std::string random_uuid();

core::Result<std::filesystem::path> helper_executable_path(CameraHelperKind kind);
core::Result<platform::HelperProcess> spawn_camera_helper(const std::filesystem::path& media_root,
                                                          CameraHelperKind kind);

// The request as written: compact JSON, keys in byte order, and a line feed.
core::Result<std::string> request_line(const nlohmann::json& request);

// Runs one one-shot command; the reply object or the error text.
core::Result<nlohmann::json> run_helper_command(const nlohmann::json& request, const std::filesystem::path& media_root,
                                                std::chrono::milliseconds timeout, CameraHelperKind kind);

// A reply line (its line feed taken off) as JSON, or the parser's error text.
core::Result<nlohmann::json> parse_reply(std::string_view line);
// The reply when its "ok" is true; else its "error" text, else `fallback`.
core::Result<nlohmann::json> apply_success_rule(nlohmann::json reply, std::string_view fallback);

// One request to a helper that is already running.
core::Result<nlohmann::json> helper_request(platform::HelperProcess& process, LineReceiver& lines,
                                            const nlohmann::json& request);

// The canonical path of a file the helper reported under `member`, which must lie directly in
// the canonical media root.
core::Result<std::filesystem::path> check_helper_file(const nlohmann::json& reply, std::string_view member,
                                                      const std::filesystem::path& canonical_root);

// Thread body: forwards every complete line (line feed included) of the helper's output.
void read_helper_lines(platform::PipeReader pipe, LineSender lines);

// Starts read_helper_lines on a detached thread.
LineReceiver start_line_reader(platform::PipeReader pipe);

bool is_valid_utf8(std::string_view text);

// Removes a folder with its content, ignoring failures.
void remove_folder(const std::filesystem::path& folder);

}  // namespace camera
