#pragma once
// The AI Booth's parts of the shared guest screens and pages (views/modes/mode_views.h): its mode card.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kAiViews;

}  // namespace views::modes
