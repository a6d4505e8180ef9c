#pragma once
// The Video AI mode as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kVideoAiViews{
    .mode = guest::BoothMode::ReviewAi,
    .card_accent = IM_COL32(72, 67, 212, 255),
    .card_artwork = "reviewai",
};

}  // namespace views::modes
