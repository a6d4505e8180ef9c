#pragma once
// The Video AI mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kVideoAiMode;

// Step 22: the run of a saved job, then the gallery upload of a saved Result.
void poll_video_ai_rx(App& app, Frame& frame);
void poll_video_ai_gallery_rx(App& app, Frame& frame);

}  // namespace app
