#pragma once
// The guest modes as the shared pages of views/ see them: one record per mode that has a part on a
// page it does not own (views/modes/<mode>/<mode>_views.{h,cpp}), and the one list of them
// (mode_views.cpp). A shared page walks the list where it would otherwise ask for a mode by name;
// a part a mode does not have stays empty and the page draws nothing of it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_settings_record.h"

namespace views::modes {

struct ModeViews {
  std::string_view name;  // the mode's folder name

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

// Every mode with a record, each once, in the order the pages draw their parts.
std::span<const ModeViews* const> mode_views();
// The record whose Templates are of the picker's `kind` (none for the photo Templates, which the
// pages draw themselves, and for an unknown kind).
const ModeViews* template_kind_views(std::string_view kind);

}  // namespace views::modes
