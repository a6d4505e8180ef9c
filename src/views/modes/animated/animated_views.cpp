/*
 * Defines the Animated mode's ModeViews constant, wiring its template list and output options into
 * the shared pages.
 */
#include "views/modes/animated/animated_views.h"

#include <imgui.h>

#include "views/modes/animated/animated_event_options.h"

namespace views::modes {

// Designated initializers must follow the members' declaration order. template_ids is a pointer to
// member, so it names the field without binding to one settings object.
const ModeViews kAnimatedViews{
    .name = "animated",
    .mode = guest::BoothMode::Animated,
    .card_accent = IM_COL32(9, 158, 152, 255),
    .card_artwork = "video",
    .template_kind = "animated",
    .templates_title = "Animated Templates",
    .template_ids = &event_settings::EventSettings::animatedTemplateIds,
    .templates_caption =
        [](const event_settings::EventSettings& s) { return events::animated_format_caption(s.animatedOutputFormat); },
    .template_options = events::show_animated_template_options,
    .take_template_choice = events::take_animated_template_choice,
};

}  // namespace views::modes
