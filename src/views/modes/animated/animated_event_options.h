#pragma once
// The Event's Animated output options on the Events page: the caption of the chosen format, the
// option rows under the Animated Template picker's grid, and the picker's choice taken into the
// working copy.
#include <string_view>

#include "core/event_settings_record.h"

namespace views::events {

// The caption of an "animatedOutputFormat" ("" for an unknown value).
std::string_view animated_format_caption(std::string_view format);
// The option rows under the grid (their sliders `width` wide: the available width less 560, within
// 100 .. 900).
void show_animated_template_options(event_settings::EventSettings& settings, float width);
// "Output format" (GIF, MP4, Live), then the "Live duration" or "Delay between frames" slider.
void draw_animated_output_choice(event_settings::EventSettings& settings, float slider_width);
// The Animated Templates and output options of `chosen` into `edited`.
void take_animated_template_choice(event_settings::EventSettings& edited, const event_settings::EventSettings& chosen);

}  // namespace views::events
