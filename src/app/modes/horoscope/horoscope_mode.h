#pragma once
// The Horoscope mode's record of hooks (app/modes/registry.h) and its steps of the per-frame update.
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/frame.h"
#include "app/jobs_capture.h"
#include "app/modes/registry.h"
#include "horoscope/horoscope_session.h"

namespace app {

extern const ModeHooks kHoroscopeMode;

// The capture worker's Horoscope part: the guest's job saved with the card `round` ("Horoscope
// round missing" without one).
std::shared_ptr<const ModeCaptureWork> horoscope_capture_work(std::optional<horoscope_session::HoroscopeRound> round);

// Step 22: the guest's job and its run, the card layout editor's load and save; late: the catalog
// and settings sync, the card back selection.
void poll_horoscope_job_rx(App& app, Frame& frame);
void poll_horoscope_run_rx(App& app, Frame& frame);
void poll_card_layout_load_rx(App& app, Frame& frame);
void poll_card_layout_save_rx(App& app, Frame& frame);
void poll_horoscope_settings_rx(App& app, Frame& frame);
void poll_card_back_rx(App& app, Frame& frame);

}  // namespace app
