/*
 * Draws the grouped list of settings pages and turns a click on a row into entries in the shared
 * requests object. The scroll area wraps the group list, an open group draws its rows, and a
 * clicked row goes through switch_to_page. The current page is looked up from the view and the
 * requests together, because `out` may already hold a switch made in this frame. The reset button
 * stands apart and writes its dialog flag straight into the area.
 */
#include "views/sidebar.h"

#include "imgui.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void draw_nav_scroll_area(app::WorkspaceArea& area, const app::WorkspaceView& view, app::WorkspaceRequests& out,
                          float height) {
  begin_scroll_area(ImGui::GetID("app-nav-pages"), height);
  draw_settings_nav(area, view, out);
  end_scroll_area();
}

void draw_settings_nav(app::WorkspaceArea& area, const app::WorkspaceView& view, app::WorkspaceRequests& out) {
  for (const PageGroup& group : settings_page_groups()) {
    if (group.count == 0) continue;
    if (collapsing_header(group_header_label(group.group), group.group,
                          group_open_by_default(group, app::current_page(view, out))))
      draw_nav_group_items(group, area, view, out);
  }
}

void draw_nav_group_items(const PageGroup& group, app::WorkspaceArea& area, const app::WorkspaceView& view,
                          app::WorkspaceRequests& out) {
  // A group is a slice of SETTINGS_PAGES: first 3 with count 2 draws rows 3 and 4.
  for (std::size_t i = group.first; i < group.first + group.count; ++i) {
    const SettingsPageRow& row = SETTINGS_PAGES[i];
    // Looked up again for each row, since a click on an earlier row has already changed `out`.
    const std::string& page_id = app::current_page(view, out);
    const bool selected = page_id.size() == row.id.size() && page_id == row.id;
    if (nav_item(selected, row.title).clicked) switch_to_page(row, area, view, out);
  }
}

void switch_to_page(const SettingsPageRow& row, app::WorkspaceArea& area, const app::WorkspaceView& view,
                    app::WorkspaceRequests& out) {
  // Leaving the booth page while the session shows a Result that its mode hands on (to the Gallery
  // upload).
  if (app::current_page(view, out) == "booth" && view.booth && view.booth->hand_off_job)
    out.hand_off_job = *view.booth->hand_off_job;
  // The hand-off test above has to come first, because it asks `out` for the page being left.
  out.go_to(std::string(row.id));
  out.set_main_status("");
  if (row.id != "history") out.release_history_preview = true;
  out.page_picked = std::string(row.id);
  const auto& k = area.kiosk.settings;
  if (k.enabled && !kiosk::pin_required(k) && !view.preview_mode) {
    area.kiosk.window_flag = false;
    app::leave_kiosk_window(out);
  }
}

void draw_reset_all_settings_button(app::WorkspaceArea& area, const app::WorkspaceView& view) {
  const auto& k = area.kiosk.settings;
  const bool enabled = !view.preview_mode && !(k.enabled && kiosk::pin_required(k) && !area.kiosk.operator_unlocked);
  if (add(danger_button("Reset All Settings"), enabled).clicked) area.reset_dialog = true;
}

}  // namespace ui
