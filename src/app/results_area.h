#pragma once
// The saved results' fields of App: the guest capture job and the Result composition job, their
// messages, and the result screen's state (the Result on show, its texture and its timers).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/channel.h"
#include "app/shell_area.h"
#include "camera_capture.h"
#include "error.h"
#include "frame.h"
#include "local_share.h"
#include "platform/window.h"
#include "results.h"
#include "upload_queue.h"

namespace app {

// The success message of the guest capture job.
struct CaptureOutcome {
  std::vector<std::uint8_t> photo;                   // the captured JPEG after fitting
  std::optional<results::SavedResult> saved_result;  // final photo of a photo session with its Template chosen
  std::optional<std::string> job_id;                 // the mode job created for this photo
  std::vector<RgbaFrame> live_frames;                // handed back unchanged
};

// The success message of the Result composition job.
struct ComposedResult {
  std::string account_id;
  std::string event_id;
  results::SavedResult saved;
};

// Takes the guest's photo: the camera id (none: the default webcam) and the resolution class →
// JPEG bytes. Empty means camera::capture_photo; tests install a stand-in.
using PhotoCapturer =
    std::function<core::Result<std::vector<std::uint8_t>>(const std::optional<std::string>&, camera::WebcamResolution)>;

struct ResultsArea {
  Slot<WorkerResult<CaptureOutcome>> capture_rx;
  Slot<WorkerResult<ComposedResult>> compose_result_rx;
  PhotoCapturer capture_photo;

  // The Result on show on the result screen.
  std::optional<results::SavedResult> shown_result;
  std::optional<std::string> shown_result_event_id;
  std::optional<platform::Texture> result_texture;  // "booth-result" / "booth-deferred-result"
  bool result_final = false;
  bool result_timers_armed = true;
  std::string result_filter = "none";
  bool result_draw_mode = false;
  // The result screen's two per-result flags: the share QR was shown, the print was sent.
  bool result_qr_shown = false;
  bool result_printed = false;
  std::optional<platform::Texture> result_qr_texture;  // "booth-result-qr"
  bool home_qr_reset = false;  // set when a new Result was saved: the welcome screen looks again

  // Result screen.
  bool decoration_locked = false;
  bool print_decided = false;
  std::optional<std::filesystem::path> upload_lookup_key;
  std::optional<Instant> upload_lookup_at;
  std::optional<upload_queue::UploadJob> upload_job;
  // A print asked for by the result screen (PRINT or the automatic print), for the printing area
  // to take; `print_hook` runs it at once when the printing area installed one.
  std::optional<std::filesystem::path> print_requested;
  std::function<void(const std::filesystem::path&)> print_hook;
  bool print_submit_running = false;  // set by the printing area while a submission runs

  // Sharing widgets.
  std::optional<platform::Texture> gallery_qr_texture;  // "guest-result-gallery-qr"
  std::string gallery_qr_link;                          // the link the texture encodes
  unsigned gallery_qr_renders = 0;                      // QR images rendered (one per new link)
  std::unique_ptr<local_share::LocalShareServer> local_share;
  std::optional<platform::Texture> local_share_qr;      // "local-share-qr"
};

}  // namespace app
