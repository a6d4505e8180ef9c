/*
 * Defines the Horoscope mode's card; template fields keep their defaults, so template_kind_views
 * skips it.
 */
#include "views/modes/horoscope/horoscope_views.h"

#include <imgui.h>

namespace views::modes {

const ModeViews kHoroscopeViews{
    .name = "horoscope",
    .mode = guest::BoothMode::Horoscope,
    .card_accent = IM_COL32(121, 40, 197, 255),
    .card_artwork = "horoscope",
};

}  // namespace views::modes
