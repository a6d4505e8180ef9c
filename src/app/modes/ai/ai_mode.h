#pragma once
// The AI mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kAiMode;

// The capture worker's AI part: the guest's AI job saved after the last photo, with `style`.
std::shared_ptr<const ModeCaptureWork> ai_capture_work(std::optional<std::string> style);

// Step 18: the AI Style catalog, then (after the other modes' catalogs) every waiting progress
// message of a run and the processing job's message.
void poll_ai_catalog_rx(App& app, Frame& frame);
void drain_ai_progress_rx(App& app, Frame& frame);
void poll_ai_processing_rx(App& app, Frame& frame);

}  // namespace app
