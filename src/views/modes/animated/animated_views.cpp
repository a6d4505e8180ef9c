#include "views/modes/animated/animated_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kAnimatedViews{
    .name = "animated",
    .mode = guest::BoothMode::Animated,
    .card_accent = IM_COL32(9, 158, 152, 255),
    .card_artwork = "video",
};

}  // namespace views::modes
