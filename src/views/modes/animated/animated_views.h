#pragma once
// The Animated mode's parts of the shared pages (views/modes/mode_views.h): its Event Templates
// and their output options.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kAnimatedViews;

}  // namespace views::modes
