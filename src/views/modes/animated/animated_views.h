#pragma once
// The Animated mode as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kAnimatedViews{
    .mode = guest::BoothMode::Animated,
    .card_accent = IM_COL32(9, 158, 152, 255),
    .card_artwork = "video",
};

}  // namespace views::modes
