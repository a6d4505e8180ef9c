#pragma once
// The Animated mode's jobs: the recording that stands in for the photo capture (its request, its
// worker, what its message changes), the Gallery upload of one saved recording, and the external
// upload rule for the active Event's recordings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "camera/camera_preview.h"
#include "cloud/session.h"
#include "results/results.h"

namespace app {

// The Animated mode's recording, as the guest capture request collects it.
struct RecordingRequest {
  std::string account_id;
  std::string event_id;
  std::optional<std::string> template_id;
  std::optional<std::string> camera_id;  // none: the default camera
  std::uint32_t duration = 0;            // seconds
  std::uint32_t fps = 0;
  bool gif = false;  // the Event's "animatedOutputFormat" is exactly "gif"
  camera::StopFlag stop;
  results::TemplateLoader load_template;  // preview mode's sample Templates; none: the Template store
};
// The recording's thread body: the finished clip's path, or the text of what failed.
WorkerResult<std::filesystem::path> recording_worker(const RecordingRequest& request);
// The guest capture request in the Animated mode: the session moves to processing and the
// recording starts with a fresh stop flag. Refusals show on the status line.
void start_animated_capture(App& app);
// The recording's message (or its worker's end without one) applied to the session.
void apply_recording_outcome(App& app, WorkerResult<std::filesystem::path> message, Instant now);
void poll_recording(App& app, Instant now);

// The Gallery upload of one saved recording of the recordings list (thread body): the recording's
// public link, or the text of what failed.
WorkerResult<std::string> gallery_upload_worker(const session::AccountSession& session, const std::string& event_id,
                                                const std::filesystem::path& recording);

// The external-upload rule for the active Event's Animated recordings, at most one scan every 5 s:
// each recording without a Gallery link becomes the "pending" upload job "animated-<id>" (once).
// Reports nothing; a failure leaves the queue as it was and the next scan tries again.
void queue_animated_recordings_for_upload(App& app, Instant now);

}  // namespace app
