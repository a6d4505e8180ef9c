/*
 * Draws the body of the reset question and reports the answer through two flags; nothing is reset
 * here.
 */
#include "views/machine_reset.h"

#include "ui/cards.h"
#include "ui/widgets.h"

namespace settings_ui {

// Both flags are only ever set to true, so the caller must start them at false. Reset sets both;
// Cancel sets `close` alone.
void draw_reset_settings_buttons(bool& confirmed, bool& close) {
  if (ui::add(ui::danger_button("Reset settings")).clicked) {
    confirmed = true;
    close = true;
  }
  ImGui::SameLine();
  if (ui::add_button("Cancel").clicked) close = true;
}

void draw_reset_settings_dialog(bool& confirmed, bool& close) {
  ui::label("Reset all machine settings?", {.size = 18, .bold = true, .colour = ui::colour::kText});
  ui::space(4);
  ui::caption(
      "Timing, Screen, Live View, Sound, Kiosk, Camera, Printer, Studio, AI, Filters, Stickers, Face Guide and the "
      "active Video AI settings return to their defaults. Events, Templates, local Results and queued uploads are "
      "kept.");
  ui::space(10);
  draw_reset_settings_buttons(confirmed, close);
}

}  // namespace settings_ui
