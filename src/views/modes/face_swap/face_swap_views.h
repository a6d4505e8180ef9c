#pragma once
// The Face Swap mode's parts of the shared guest screens and pages (views/modes/mode_views.h): its mode card.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kFaceSwapViews;

}  // namespace views::modes
