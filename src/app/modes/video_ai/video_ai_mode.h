#pragma once
// The Video AI mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "video_ai/video_ai_settings.h"

namespace app {

extern const ModeHooks kVideoAiMode;

// The capture worker's Video AI part: the guest's job saved after the last photo with the Event's
// `settings` ("Video AI settings missing" without them).
std::shared_ptr<const ModeCaptureWork> video_ai_capture_work(std::optional<video_ai::VideoAiSettings> settings);

// Step 22: the run of a saved job, then the gallery upload of a saved Result.
void poll_video_ai_rx(App& app, Frame& frame);
void poll_video_ai_gallery_rx(App& app, Frame& frame);

}  // namespace app
