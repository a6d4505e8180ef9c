// The central panel: one page per frame from the page id, behind the operator PIN lock.
#include <algorithm>

#include "imgui.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/workspace.h"

namespace app {

namespace {

constexpr float kColumnWidth = 1120;

// Pages whose bodies are drawn by other parts of the program. Until those land, a page shows its
// heading only.
void draw_settings_page(WorkspaceArea& area, WorkspaceView& view, WorkspaceRequests& out) {
  (void)area;
  (void)out;
  if (view.draw_page && view.draw_page(view.page_id)) return;
  ui::settings_page_heading(view.page_id);
}

}  // namespace

void draw_operator_lock(WorkspaceArea& area, WorkspaceRequests& out) {
  (void)out;
  kiosk::KioskState& k = area.kiosk;
  ui::page_heading("Operator PIN required", "Unlock Settings with the operator PIN configured on the Kiosk screen");
  ui::text_field("##operator-pin", k.pin_entry, "4\u20138 digit PIN", 240, true);
  // Only the button submits; Enter in the field does not. While a check runs the button waits for it.
  if (ui::add_button_enabled(!k.unlock_job.has_value(), "Unlock Settings").clicked) kiosk::submit_unlock(k);
  ui::label(k.status);
}

void draw_unknown_page() {
  ui::page_heading("Settings", "This screen is unavailable");
  ui::label("Unknown Settings screen");
}

void draw_central_panel(WorkspaceArea& area, WorkspaceView& view, bool operator_lock, WorkspaceRequests& out) {
  // A finished unlock check is taken in on any page. While a check runs, and once more in the
  // frame that takes its outcome, the window repaints: the unlocked page or the refusal is drawn
  // at once, not at the next input.
  const bool checking = area.kiosk.unlock_job.has_value();
  if (kiosk::poll_unlock(area.kiosk)) leave_kiosk_window(out);
  if (checking) out.repaint = true;

  if (view.page_id == "booth") {
    // The guest booth page draws here with the whole width and the toolkit's default spacing.
    if (view.draw_booth) view.draw_booth();
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 8));
  ui::push_content_width(std::min(kColumnWidth, ImGui::GetContentRegionAvail().x));
  if (operator_lock) {
    draw_operator_lock(area, out);
  } else if (ui::settings_page_row(view.page_id)) {
    draw_settings_page(area, view, out);
  } else {
    draw_unknown_page();
  }
  ui::pop_content_width();
  ImGui::PopStyleVar();
}

}  // namespace app
