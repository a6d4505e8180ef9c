#pragma once
// Look-alikes of the guest screens drawn around a sample photo instead of a booth session: the
// processing and result samples of the operator's screen previews (their presses are ignored) and
// the demonstration window's mode choice, processing and result samples (their presses are
// reported). They never read or change a booth session; each draws its two-area layout over the
// available region, under the caller's own title.
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "platform/window.h"

namespace guest {

// The processing sample: the sample photo, "Creating your new look", a spinner and "Skip · Continue
// in background" (240 × 48, not acted upon).
void draw_processing_sample(const platform::Texture* sample, bool actions_first);
// The result sample: the replacement picture when there is one, else the sample; one full-width
// button per text, in order (not acted upon).
void draw_result_sample(const platform::Texture* replacement, const platform::Texture* sample,
                        const std::vector<std::string>& buttons, bool actions_first);

// The demonstration's processing sample with its progress bar (0 to 1); true when "Skip · Continue
// in background" was clicked.
bool draw_demo_processing_sample(const platform::Texture* sample, float progress, bool actions_first);
// The demonstration's result sample; true when NEW SESSION was clicked.
bool draw_demo_result_sample(const platform::Texture* sample, bool actions_first);
// Every mode's card (each available) over `size`; the tapped mode's byte, 255 when none was tapped.
std::uint8_t draw_demo_mode_cards(ImVec2 size, std::uint32_t vertical_position);

}  // namespace guest
