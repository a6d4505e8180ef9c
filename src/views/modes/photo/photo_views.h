#pragma once
// The photo mode's parts of the shared guest screens and pages (views/modes/mode_views.h): its mode card.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kPhotoViews;

}  // namespace views::modes
