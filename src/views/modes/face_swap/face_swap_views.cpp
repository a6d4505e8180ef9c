/*
 * Defines the constant record that gives the Face Swap mode its card's accent colour and artwork
 * name.
 */
#include "views/modes/face_swap/face_swap_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kFaceSwapViews{
    .name = "face_swap",
    .mode = guest::BoothMode::FaceSwap,
    .card_accent = IM_COL32(214, 56, 134, 255),
    .card_artwork = "faceswap",
};

}  // namespace views::modes
