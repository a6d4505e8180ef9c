#pragma once
// The Horoscope mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include "app/app.h"
#include "app/frame.h"
#include "app/modes/registry.h"

namespace app {

extern const ModeHooks kHoroscopeMode;

// Step 22: the guest's job and its run, the card layout editor's load and save; late: the catalog
// and settings sync, the card back selection.
void poll_horoscope_job_rx(App& app, Frame& frame);
void poll_horoscope_run_rx(App& app, Frame& frame);
void poll_card_layout_load_rx(App& app, Frame& frame);
void poll_card_layout_save_rx(App& app, Frame& frame);
void poll_horoscope_settings_rx(App& app, Frame& frame);
void poll_card_back_rx(App& app, Frame& frame);

}  // namespace app
