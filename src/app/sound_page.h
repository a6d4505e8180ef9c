#pragma once
// The Sound settings page over App (the page itself is views::sound_page's) and its test countdown.
#include "app/app.h"
#include "app/frame.h"
#include "views/sound_page.h"

namespace app {

// The page body for the page id "sound": draws it, carries out its action and drives the test
// countdown on the frame's clock.
void draw_sound_page(App& app, Frame& frame);
// What a control of the page asked for, carried out (saves, playback, the file dialog, the test start).
void apply_sound_action(App& app, Frame& frame, const views::sound_page::SoundAction& action);
// One frame of the test countdown: plays the numbers that became due and ends the run once its last
// second passed. The number to show, or none when there is no run; `complete` is set in the frame
// the run ends.
std::optional<std::uint32_t> step_sound_test(App& app, Frame& frame, bool& complete);

}  // namespace app
