/*
 * Edits the Animated output fields of an Event's settings in place and copies them from the
 * picker's record into the working one. The chosen format decides which of the two timing sliders
 * is shown.
 */
#include "views/modes/animated/animated_event_options.h"

#include <imgui.h>

#include <cmath>
#include <utility>

#include "ui/theme.h"
#include "ui/widgets.h"

namespace views::events {

using event_settings::EventSettings;

std::string_view animated_format_caption(std::string_view f) {
  if (f == "gif") return "GIF";
  if (f == "mp4") return "MP4";
  if (f == "live") return "Live";
  return "";
}

void draw_animated_output_choice(EventSettings& s, float slider_width) {
  ui::label("Output format", {.size = 13, .bold = true, .colour = ui::colour::kText, .wrap = false});
  for (auto [value, label] : {std::pair{"gif", "GIF"}, std::pair{"mp4", "MP4"}, std::pair{"live", "Live"}}) {
    if (ui::inline_radio(label, s.animatedOutputFormat == value)) s.animatedOutputFormat = value;
  }
  // Read after the radios, so a click swaps the slider in the same frame. Any value other than
  // "live" gets the frame delay.
  if (s.animatedOutputFormat == "live") {
    float v = static_cast<float>(s.animatedLiveSeconds);
    // Stored in steps of 0.1 s: 2.34 becomes 23.4, then 23, then 2.3.
    if (ui::slider_float("Live duration", v, 1.5f, 3.0f, "%.1f s", slider_width))
      s.animatedLiveSeconds = std::round(v * 10.0) / 10.0;
  } else {
    float v = static_cast<float>(s.animatedFrameDuration);
    // Stored in steps of 0.05 s: 1.13 becomes 22.6, then 23, then 1.15.
    if (ui::slider_float("Delay between frames", v, 0.75f, 2.0f, "%.2f s", slider_width))
      s.animatedFrameDuration = std::round(v * 20.0) / 20.0;
  }
}

void show_animated_template_options(EventSettings& s, float width) { draw_animated_output_choice(s, width); }

void take_animated_template_choice(EventSettings& edited, const EventSettings& chosen) {
  // Only these four fields are taken; other edits in the working copy survive.
  edited.animatedTemplateIds = chosen.animatedTemplateIds;
  edited.animatedOutputFormat = chosen.animatedOutputFormat;
  edited.animatedFrameDuration = chosen.animatedFrameDuration;
  edited.animatedLiveSeconds = chosen.animatedLiveSeconds;
}

}  // namespace views::events
