#pragma once
// The Horoscope mode as the shared guest screens see it.
#include <imgui.h>

#include "views/modes/mode_views.h"

namespace views::modes {

inline constexpr ModeViews kHoroscopeViews{
    .mode = guest::BoothMode::Horoscope,
    .card_accent = IM_COL32(121, 40, 197, 255),
    .card_artwork = "horoscope",
};

}  // namespace views::modes
