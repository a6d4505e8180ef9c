#pragma once
// The photo mode's record of hooks (app/modes/registry.h).
#include <memory>

#include "app/jobs_capture.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kPhotoMode;

// The capture worker's photo part: the Result composed and saved after the last photo of a session
// whose Template was chosen first.
std::shared_ptr<const ModeCaptureWork> photo_capture_work();

}  // namespace app
