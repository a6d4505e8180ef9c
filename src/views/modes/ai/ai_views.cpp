/*
 * Defines the AI mode's ModeViews constant; fields left out keep their default values.
 */
#include "views/modes/ai/ai_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kAiViews{
    .name = "ai",
    .mode = guest::BoothMode::Ai,
    .card_accent = IM_COL32(136, 56, 218, 255),
    .card_artwork = "ai",
    .card_unavailable = "No AI Styles enabled",
};

}  // namespace views::modes
