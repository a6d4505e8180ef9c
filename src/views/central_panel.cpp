// The central panel: one page per frame from the page id, behind the operator PIN lock; the page's
// body is drawn by the caller's page table.
#include <algorithm>

#include "imgui.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/workspace.h"

namespace app {

namespace {

constexpr float kColumnWidth = 1120;

}  // namespace

void draw_operator_lock(kiosk::KioskState& k, WorkspaceRequests& out) {
  ui::page_heading("Operator PIN required", "Unlock Settings with the operator PIN configured on the Kiosk screen");
  ui::text_field("##operator-pin", k.pin_entry, "4\u20138 digit PIN", 240, true);
  // Only the button submits; Enter in the field does not. While a check runs the button waits for it.
  if (ui::add_button_enabled(!k.unlock_job.has_value(), "Unlock Settings").clicked) out.unlock = true;
  ui::label(k.status);
}

void draw_unknown_page() {
  ui::page_heading("Settings", "This screen is unavailable");
  ui::label("Unknown Settings screen");
}

void draw_central_panel(WorkspaceArea& area, const WorkspaceView& view, bool operator_lock, WorkspaceRequests& out,
                        PageBody page) {
  const std::string& page_id = current_page(view, out);
  if (page_id == "booth") {
    // The guest booth page draws here with the whole width and the toolkit's default spacing.
    if (page) page(page_id);
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
  ui::push_content_width(std::min(kColumnWidth, ImGui::GetContentRegionAvail().x));
  if (operator_lock) {
    draw_operator_lock(area.kiosk, out);
  } else if (ui::settings_page_row(page_id)) {
    // A page whose body the caller does not draw shows its heading only.
    if (!page || !page(page_id)) ui::settings_page_heading(page_id);
  } else {
    draw_unknown_page();
  }
  ui::pop_content_width();
  ImGui::PopStyleVar();
}

}  // namespace app
