#pragma once
// The navigation sidebar: one collapsing group per table group, one row per settings page.
#include "ui/pages.h"
#include "views/workspace.h"

namespace ui {

// The grouped page list in its own scroll area (`height` ≤ 0: the rest of the panel).
void draw_nav_scroll_area(app::WorkspaceArea& area, const app::WorkspaceView& view, app::WorkspaceRequests& out,
                          float height = 0);
void draw_settings_nav(app::WorkspaceArea& area, const app::WorkspaceView& view, app::WorkspaceRequests& out);
void draw_nav_group_items(const PageGroup& group, app::WorkspaceArea& area, const app::WorkspaceView& view,
                          app::WorkspaceRequests& out);
// What a click on a page row does (also when the row is already selected).
void switch_to_page(const SettingsPageRow& row, app::WorkspaceArea& area, const app::WorkspaceView& view,
                    app::WorkspaceRequests& out);

// The side panel's footer: "Reset All Settings", enabled outside preview mode unless the kiosk PIN
// guards the settings and they are locked; a click opens the reset dialog.
void draw_reset_all_settings_button(app::WorkspaceArea& area, const app::WorkspaceView& view);

}  // namespace ui
