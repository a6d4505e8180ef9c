#pragma once
// The tethered studio as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kStudioViews{
    .mode = guest::BoothMode::Tethered,
    .card_accent = IM_COL32(21, 88, 232, 255),
    .card_artwork = "default",
};

}  // namespace views::modes
