#pragma once
// The shell's own fields of App: routing, the preview flag, the main status line, and the fields
// the per-frame update keeps for itself.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class FileWatch;
}

namespace app {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Seconds from `from` to `to` (negative when `to` is earlier).
inline double seconds_between(Instant from, Instant to) { return std::chrono::duration<double>(to - from).count(); }

struct ShellArea {
  // Sample data only, no back-end client: back-end starters refuse while it is set.
  bool preview_mode = false;
  // "booth" shows the guest booth, any other value is an operator settings page id.
  std::string page_id = "events";
  // Sub-screen of the Screen settings page: "welcome", "mode", "template", "liveView", "processing", "result".
  std::string screen_tab = "welcome";
  // The main operator status line ("Restoring account…", "Booth brought to the front").
  std::string status;
  // In preview mode the first Template was opened once.
  bool preview_template_opened = false;
};

// Fields only the per-frame update uses (all start false, empty or absent).
struct FrameState {
  // The kiosk window state (held in full screen, left with Escape or a permitted close) is the
  // workspace's: app.workspace.kiosk.window_flag and exit_flag.
  bool capture_requested = false;   // the guest pressed take-photo while the preview held the camera
  bool capture_fullscreen = false;  // the full-screen state last requested for the capture screen
  bool window_focused = false;      // focus state seen by the previous frame
  // (current version, required version) while the back end demands an update.
  std::optional<std::pair<std::string, std::string>> update_required;
  std::optional<Instant> flash_until;
  std::optional<Instant> print_resume_at, job_resume_at, activation_poll_at, video_frame_at, windows_queue_at;
  std::optional<std::string> print_recovery_account;
  std::optional<std::string> upload_recovery_account;
  std::string settings_account;  // account whose per-account settings were last loaded ("" for none)
  // Created for each upload queue run and written by its worker (0 to 100).
  std::shared_ptr<std::atomic<int>> upload_progress;
  // Signals an activation request as it arrives, so that an idle window needs no timer to poll
  // for one; absent outside a window (the poll then looks only on frames drawn for other reasons).
  std::shared_ptr<platform::FileWatch> activation_watch;
};

}  // namespace app
