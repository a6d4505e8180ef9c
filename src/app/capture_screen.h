#pragma once
// The capture screen (booth phase Capture): photo previews, the pause before each shot, the countdown
// with its spoken numbers, RETAKE and the take-photo button. One tick function runs the screen's
// logic for a frame (the program's screen and the tests call the same one); the drawing is
// guest::draw_capture_screen (views/capture_screen.h) over the view record built from App.
#include <cstdint>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "views/capture_screen.h"

namespace app {

capture_pacing::TimingPreferences pacing_timing(const settings_ui::TimingPreferences& t);

// "RECORD VIDEO" or "PHOTO n / m".
std::string capture_title(const guest::BoothSession& s);
// RETAKE is offered: the setting is on, a photo was taken and nothing is being shot.
bool capture_retake_allowed(const App& app);
// "Record video", "NEXT" or the setting's take-photo text.
std::string capture_button_text(const App& app);

// What the guest pressed on the screen in this frame.
using CaptureInput = guest::CaptureAction;

// What the screen shows after a tick.
struct CaptureTick {
  std::uint64_t get_ready_seconds = 0;  // the seconds left of the pause (0 when over)
  bool take_button = false;             // the take-photo button is offered
  bool retake_allowed = false;          // RETAKE is offered
  std::optional<int> countdown_number;  // the number in the countdown circle
};

// One frame of the screen's logic at `now`, in this order: the preview textures follow the
// captures; the get-ready pause is made when there is none; RETAKE (when it was offered) removes
// the last photo and starts the retake delay; the countdown starts by itself when the pause ends
// (or on the take-photo press, when the button was offered); its numbers come due one a second,
// each spoken; at its end (or at once in "shutter") the shot is taken. Nothing happens on a
// tethered session but the previews. A second tick at the same instant without a press changes
// nothing, so a frame may tick once before drawing and again with the presses it saw.
CaptureTick capture_tick(App& app, Frame& frame, Instant now, const CaptureInput& pressed = {});

// The phase's screen (drawn by the booth page): the tick, the page, and a press acted on in the
// same frame.
void run_capture_screen(App& app, Frame& frame);

}  // namespace app
