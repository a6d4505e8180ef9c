#pragma once
// The Animated mode's parts of the shared guest screens and pages (views/modes/mode_views.h): its mode card, its Event
// Templates and their output options.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kAnimatedViews;

}  // namespace views::modes
