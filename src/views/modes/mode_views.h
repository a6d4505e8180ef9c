#pragma once
// The guest modes as the views see them: one record per mode (views/modes/<mode>/<mode>_views.h)
// and the one list of them (mode_views.cpp). The shared guest screens (the mode cards, the demo's
// cards) walk the list where they would otherwise ask for each mode by name.
#include <cstdint>
#include <span>
#include <string_view>

#include "booth/guest_session.h"

namespace views::modes {

struct ModeViews {
  guest::BoothMode mode{};  // the booth mode it serves
  // The mode card: its fill (RGBA as IM_COL32 packs it) and its artwork ("booth/mode-<key>.png").
  std::uint32_t card_accent = 0;
  std::string_view card_artwork;
  // Shown on the card, greyed and not tappable, while the Event gives the mode nothing to choose
  // from (the grid's `choices_available` false); empty: the card is always available.
  std::string_view card_unavailable;
};

// Every mode, each once, in the booth modes' order.
std::span<const ModeViews* const> mode_views();
// The record of a booth mode (none for a mode without one).
const ModeViews* mode_views(guest::BoothMode mode);

}  // namespace views::modes
