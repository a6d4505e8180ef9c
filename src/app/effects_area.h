#pragma once
// The account's Effects settings in App: the record the Filters and Stickers pages edit and the
// result screen reads, the unsaved custom Filter of the builder, and the pages' shared status text.
#include <string>

#include "effects/effects_settings.h"
#include "views/effects_pages.h"

namespace app {

struct EffectsArea {
  live_view::EffectsSettings settings = live_view::default_effects_settings();
  settings_ui::CustomFilterForm draft;    // the "Custom filters" builder's working values
  std::string status;                     // the Effects status text of both pages
  std::string loaded_for;                 // the account whose record is held ("" signed out)
  settings_ui::EffectsTextures textures;  // Filter previews and Sticker pictures of the pages
};

}  // namespace app
