/*
 * Defines the Video AI mode's record for the shared screens: booth mode, card accent and artwork.
 */
#include "views/modes/video_ai/video_ai_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kVideoAiViews{
    .name = "video_ai",
    .mode = guest::BoothMode::ReviewAi,
    .card_accent = IM_COL32(72, 67, 212, 255),
    .card_artwork = "reviewai",
};

}  // namespace views::modes
