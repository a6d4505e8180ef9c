/*
 * Defines the photo mode's card and leaves the template fields at their defaults.
 */
#include "views/modes/photo/photo_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kPhotoViews{
    .name = "photo",
    .mode = guest::BoothMode::Photo,
    .card_accent = IM_COL32(21, 88, 232, 255),
    .card_artwork = "default",
};

}  // namespace views::modes
