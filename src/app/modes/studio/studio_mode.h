#pragma once
// The tethered studio's record of hooks (app/modes/registry.h), its construction and its steps of
// the per-frame update.
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/mode_context.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kStudioMode;

// The neutral recipe, the studio settings (defaults on any failure) and the Studio store's operations.
void construct_studio(ModeContextOf<StudioArea> ctx);
// Step 12: the export job; step 22: the capture-or-import of an original.
void poll_studio_export_rx(App& app, Frame& frame);
void poll_studio_originals_rx(App& app, Frame& frame);

}  // namespace app
