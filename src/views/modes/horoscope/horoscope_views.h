#pragma once
// The Horoscope mode's parts of the shared guest screens and pages (views/modes/mode_views.h): its mode card.
#include "views/modes/mode_views.h"

namespace views::modes {

extern const ModeViews kHoroscopeViews;

}  // namespace views::modes
