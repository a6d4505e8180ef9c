/*
 * Defines the constant that gives the Tethered mode its name, card accent and artwork.
 */
#include "views/modes/studio/studio_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kStudioViews{
    .name = "studio",
    .mode = guest::BoothMode::Tethered,
    .card_accent = IM_COL32(21, 88, 232, 255),
    .card_artwork = "default",
};

}  // namespace views::modes
