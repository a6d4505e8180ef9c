#pragma once
// The guest modes as the shared screens and pages of views/ see them: one record per mode
// (views/modes/<mode>/<mode>_views.{h,cpp}) and the one list of them (mode_views.cpp). A shared
// screen walks the list where it would otherwise ask for a mode by name (views cannot ask app/'s
// registry); a part a mode does not have stays empty.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "booth/guest_session.h"
#include "core/event_settings_record.h"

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

  // ---- the Event's Templates of the mode's own: the Events page's booth settings and Template
  // picker, the Screen page's Template cards ----
  std::string_view template_kind;    // the Template picker's kind ("" none)
  std::string_view templates_title;  // the section's, the card's and the picker's title
  std::vector<std::string> event_settings::EventSettings::*template_ids = nullptr;
  // The caption of the Event's choice below its Templates ("" none).
  std::string_view (*templates_caption)(const event_settings::EventSettings& settings) = nullptr;
  // The option rows under the picker's grid, their sliders `width` wide.
  void (*template_options)(event_settings::EventSettings& settings, float width) = nullptr;
  // The picker's choice taken into the working copy: the Templates and their options.
  void (*take_template_choice)(event_settings::EventSettings& edited,
                               const event_settings::EventSettings& chosen) = nullptr;
};

// Every mode, each once, in the booth modes' order.
std::span<const ModeViews* const> mode_views();
// The record of a booth mode (none for a mode without one).
const ModeViews* mode_views(guest::BoothMode mode);
// The record whose Templates are of the picker's `kind` (none for the photo Templates, which the
// pages draw themselves, and for an unknown kind).
const ModeViews* template_kind_views(std::string_view kind);

}  // namespace views::modes
