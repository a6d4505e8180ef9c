#pragma once
// The guest capture job of the booth: the starter behind the capture screen's shot, the worker that
// takes the photo, fits it and, for the last photo of a photo session whose Template was chosen
// first, composes and saves the Result; and the apply step of its message.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/results_area.h"
#include "booth/guest_session.h"
#include "camera/camera_frame.h"

namespace app {

struct CaptureRequest;

// A mode's part of the capture worker's work after the photo (its job saved, or the Result
// composed), made by the mode's `prepare_capture` hook (app/modes/registry.h) with what it took of
// App for it; the worker sees no App.
class ModeCaptureWork {
 public:
  virtual ~ModeCaptureWork() = default;
  virtual std::expected<void, std::string> run(const CaptureRequest& req, CaptureOutcome& out) const = 0;
};

// Everything the capture worker owns (copied from App by the starter).
struct CaptureRequest {
  std::string account_id;
  std::string event_id;
  std::vector<results::Photo> captures;  // the session's photos so far, in shot order
  std::string template_id;               // empty when none
  std::string share_origin;
  std::vector<RgbaFrame> live_frames;
  std::optional<std::string> camera_id;  // the camera id stored on this machine
  bool final_shot = false;
  bool deferred = false;
  camera::WebcamResolution resolution = camera::WebcamResolution::K4;
  guest::BoothMode mode = guest::BoothMode::Photo;
  std::shared_ptr<const ModeCaptureWork> mode_work;  // the mode's part after the photo (none: the photo alone)
  PhotoCapturer capture_photo;                       // empty: camera::capture_photo
  results::TemplateLoader load_template;             // empty: the local Template store
};

// The origin of the share link when there is no back-end client.
std::string default_share_origin();
// The camera id stored in the data folder, none when nothing is stored or it cannot be read.
std::optional<std::string> load_selected_camera_from(const std::filesystem::path& data_dir);

// The camera is held by an operator's job: the DSLR settings panel, an Insta360 command or the test photo.
bool operator_camera_job_running(const CameraArea& camera);
// A guest capture is under way: the photo job (or its request in flight) or a mode's own capture.
bool guest_capture_running(const App& app);

// The guest capture request. Refusals show as status texts or are silent; a second request while a
// capture runs is refused, so a double tap never runs two camera operations.
void start_capture(App& app);
// The worker's work: photo, fitting, then the mode's part (its job saved, or the Result of the
// final photo).
WorkerResult<CaptureOutcome> run_capture(const CaptureRequest& request);

// The operator's test photo on the camera page: silent while the DSLR settings panel or an Insta360
// command holds the camera, refused while a recording runs ("Wait for the recording to finish").
void start_camera_test_photo(App& app);
// The test photo's work: capture, fitting, decoding, then scaled to fit 800 × 800 (larger or
// smaller pictures alike, aspect kept).
WorkerResult<camera::PreviewFrame> camera_test_worker(const std::optional<std::string>& camera_id,
                                                      camera::WebcamResolution resolution,
                                                      const PhotoCapturer& capture_photo);
// A photo from the capturer (a test's) or else from the camera.
core::Result<std::vector<std::uint8_t>> take_photo(const PhotoCapturer& capturer, const std::optional<std::string>& id,
                                                   camera::WebcamResolution resolution);
// The picture size that fits within side × side with the aspect kept (each side at least 1).
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t side);

// What a capture message changes: the session, the Result on show, the upload queue, the pacing.
void apply_capture_outcome(App& app, Frame& frame, WorkerResult<CaptureOutcome> message);
// The per-frame poll of the capture job (step 20).
void poll_capture_job(App& app, Frame& frame);

}  // namespace app
