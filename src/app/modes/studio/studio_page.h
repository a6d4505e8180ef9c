#pragma once
// The "tethered" page: builds the Studio page's view from App, draws it, renders the preview once
// when the recipe changed, and carries out the action taken.
#include "app/app.h"
#include "app/frame.h"
#include "views/modes/studio/studio_page.h"

namespace app {

// In preview mode the built-in sample takes the place of the Event's originals (once); otherwise
// the active Event's originals are listed (once per Event).
void prepare_studio_originals(App& app);
views::studio_page::StudioPageView studio_page_view(App& app, std::vector<views::studio_page::OriginalRow>& rows);
void apply_studio_action(App& app, Frame& frame, const views::studio_page::StudioAction& action);
// Saves the settings in the Studio folder (None: saved).
core::Status save_studio_settings_at(const studio_store::StudioSettings& settings,
                                     const core::Result<std::filesystem::path>& folder);
void draw_tethered_page(App& app, Frame& frame);

}  // namespace app
