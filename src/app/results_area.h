#pragma once
// The saved results' fields of App: the guest capture job and the Result composition job, their
// messages, and the result screen's state (the Result on show, its texture and its timers).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/channels.h"
#include "app/queue_look.h"
#include "app/shell_area.h"
#include "base/error.h"
#include "base/frame.h"
#include "camera/camera_capture.h"
#include "effects/effects_settings.h"
#include "image/image.h"
#include "platform/window.h"
#include "results/results.h"
#include "uploads/local_share.h"
#include "uploads/upload_queue.h"

namespace app {

// The success message of the guest capture job.
struct CaptureOutcome {
  std::vector<std::uint8_t> photo;                   // the captured JPEG after fitting
  std::optional<results::SavedResult> saved_result;  // final photo of a photo session with its Template chosen
  std::optional<std::string> job_id;                 // the mode job created for this photo
  std::vector<RgbaFrame> live_frames;                // handed back unchanged
  std::optional<image::RgbaImage> result_preview;    // the saved Result's picture at the preview size
  // The photo was taken but its Result could not be saved (a full disk …): what the guest is told.
  std::optional<std::string> save_failure;
};

// The success message of the Result composition job.
struct ComposedResult {
  std::string account_id;
  std::string event_id;
  results::SavedResult saved;
  std::optional<image::RgbaImage> preview;  // the Result's picture at the preview size
};

// The picture of a Result whose decoration was saved, prepared off the GUI thread.
struct EditedResultPreview {
  std::filesystem::path shown;              // the session's Result on show when it was saved
  std::optional<image::RgbaImage> picture;  // the edited picture at the preview size
};

// Takes the guest's photo: the camera id (none: the default webcam) and the resolution class →
// JPEG bytes. Empty means camera::capture_photo; tests install a stand-in.
using PhotoCapturer =
    std::function<core::Result<std::vector<std::uint8_t>>(const std::optional<std::string>&, camera::WebcamResolution)>;

// One placed Sticker and one freehand line on the Result (positions in percent of the image).
struct PlacedSticker {
  std::string id;
  float x = 50, y = 50, size = 20;
};
struct ResultStroke {
  std::vector<std::pair<float, float>> points;
  float size = 1.5f;
  std::uint8_t rgb[3] = {239, 68, 68};
};

struct App;
struct Frame;

// The requests of one mode's part of the result screen (its block, or the Result's end) in one
// frame, carried out after the screen. Each mode keeps its own record of them
// (`mode_result_requests`, app/modes/result_block.h), which runs them in the mode's order.
class ModeResultRequests {
 public:
  ModeResultRequests() = default;
  ModeResultRequests(const ModeResultRequests&) = delete;
  ModeResultRequests& operator=(const ModeResultRequests&) = delete;
  virtual ~ModeResultRequests() = default;
  virtual void run(App& app, Frame& frame) = 0;
};

// The actions asked for on the result screen during one frame, carried out after it is drawn
// (app::run_result_commands).
struct ResultScreenRequests {
  bool print = false;                                              // PRINT: the session's saved Result
  std::optional<std::filesystem::path> auto_print;                 // the idle timeout's automatic print
  bool save_decoration = false;                                    // "Save Result decoration"
  bool finish_editing = false;                                     // "Finish editing and upload"
  bool stop_video = false;                                         // leaving the Result stops the in-app video
  std::optional<std::filesystem::path> play_video;                 // "Play in app (silent)" of a recording
  bool frame_changes_pending = false;                              // a mode's change to the Result is not applied yet
  std::vector<std::unique_ptr<ModeResultRequests>> mode_requests;  // one per mode, in the order first asked
};

// Renders a saved decoration onto a queued Result (the result editor's work): the queue, account,
// job id, Filter id, strokes, placed Stickers with their image bytes and the account's Effects
// settings → the new Result image. Called inside the queue's read-modify-write.
using DecorationRenderer = std::function<core::Result<std::filesystem::path>(
    upload_queue::UploadQueue& queue, const std::string& account_id, const std::string& job_id,
    const std::string& filter_id, const std::vector<ResultStroke>& strokes,
    const std::vector<std::pair<PlacedSticker, std::vector<std::uint8_t>>>& stickers,
    const live_view::EffectsSettings& effects)>;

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
  // The result screen's two per-result flags: the share QR was shown, the print was sent.
  bool result_qr_shown = false;
  bool result_printed = false;
  std::optional<platform::Texture> result_qr_texture;  // "booth-result-qr"
  bool home_qr_reset = false;  // set when a new Result was saved: the welcome screen looks again

  // Result screen.
  bool decoration_locked = false;
  bool print_decided = false;
  // The upload job of the saved Result, as last looked up (on a worker, every 2 seconds).
  QueueLook<UploadJobLook> upload_look;
  // A print asked for by the result screen (PRINT or the automatic print), for the printing area
  // to take. `print_hook` is a seam for tests only (the program never sets it): when set, it takes
  // the print at once in place of the printing area.
  std::optional<std::filesystem::path> print_requested;
  std::function<void(const std::filesystem::path&)> print_hook;
  bool print_submit_running = false;  // set by the printing area while a submission runs

  // Decoration tools of the result screen.
  bool draw_mode = false;
  std::uint8_t line_rgb[3] = {239, 68, 68};
  float line_size = 1.5f;
  std::vector<ResultStroke> strokes;
  std::vector<PlacedSticker> placed_stickers;
  std::vector<std::pair<std::string, platform::Texture>> sticker_textures;  // "result-sticker-<id>"
  bool stroke_active = false;  // a drag that began inside the image is under way
  // Empty until the result editor is installed: the decoration tools are then drawn disabled.
  DecorationRenderer render_decoration;
  Slot<EditedResultPreview> edited_preview_rx;  // the saved decoration's picture

  // Sharing widgets.
  std::optional<platform::Texture> gallery_qr_texture;  // "guest-result-gallery-qr"
  std::string gallery_qr_link;                          // the link the texture encodes
  unsigned gallery_qr_renders = 0;                      // QR images rendered (one per new link)
  std::unique_ptr<local_share::LocalShareServer> local_share;
  std::optional<platform::Texture> local_share_qr;  // "local-share-qr"
};

}  // namespace app
