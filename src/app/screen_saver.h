#pragma once
// The screen saver's step of the per-frame update: it runs before any panel is drawn and, while the
// saver (or its preview) shows or the input that ends it arrives, takes the whole frame.
#include "app/app.h"
#include "app/frame.h"

namespace app {

// Whether this frame had input for the saver: a key or pointer button went down or up, the pointer
// moved, a touch or a turn of the wheel.
bool saver_input(const platform::FrameInput& input);

// Whether the saver may start: it is enabled, the page is the guest booth and its session is in
// phase 0.
bool saver_eligible(const App& app);

// True when the step drew the saver, or swallowed the input that ended it: nothing else may be
// drawn in this frame.
bool frame_screen_saver(App& app, Frame& frame);

}  // namespace app
