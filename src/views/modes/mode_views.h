#pragma once
// The guest modes as the shared screens and pages of views/ see them: one record per mode
// (views/modes/<mode>/<mode>_views.{h,cpp}) and the one list of them (mode_views.cpp). A shared
// screen walks the list where it would otherwise ask for a mode by name (views cannot ask app/'s
// registry); a part a mode does not have stays empty.
#include <cstdint>
#include <span>
#include <string_view>

#include "booth/guest_session.h"

namespace views::modes {

struct ModeViews {
  std::string_view name;    // the mode's folder name
  guest::BoothMode mode{};  // the booth mode it serves

  // ---- the mode card (guest::mode_card_grid) ----
  // Its fill (RGBA as IM_COL32 packs it) and its artwork ("booth/mode-<key>.png").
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
