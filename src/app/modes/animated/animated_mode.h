#pragma once
// The Animated mode's record of hooks (app/modes/registry.h) and its step of the per-frame update.
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kAnimatedMode;

// Step 22, first: the recording's message.
void poll_recording_rx(App& app, Frame& frame);

}  // namespace app
