#pragma once
// The Face Swap mode as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kFaceSwapViews{
    .mode = guest::BoothMode::FaceSwap,
    .card_accent = IM_COL32(214, 56, 134, 255),
    .card_artwork = "faceswap",
};

}  // namespace views::modes
