#pragma once
// The AI Booth as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kAiViews{
    .mode = guest::BoothMode::Ai,
    .card_accent = IM_COL32(136, 56, 218, 255),
    .card_artwork = "ai",
    .card_unavailable = "No AI Styles enabled",
};

}  // namespace views::modes
