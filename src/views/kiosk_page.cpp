/*
 * Draws the Kiosk settings as two cards side by side, the booth window's flags and the operator
 * PIN. Checkboxes and PIN fields write straight into the records the form refers to, so an edit is
 * in memory at once; the save button only returns an action for the caller to carry out. The PIN
 * counts as configured when both its salt and its hash are present.
 */
#include "views/kiosk_page.h"

#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/two_columns.h"

namespace views::kiosk_page {

std::string_view pin_caption(const settings_ui::KioskSettings& s) {
  return s.pinSalt && s.pinHash ? "configured" : "not set";
}

// Texts are matched as written: "Incorrect PIN" must be the whole status, the others need only
// start so. Anything unmatched, including a failure worded differently, reads as Success.
ui::Tone kiosk_status_tone(std::string_view status) {
  if (status.starts_with("Could not") || status == "Incorrect PIN") return ui::Tone::Danger;
  if (status.starts_with("Kiosk is active") || status.starts_with("Unlock Settings")) return ui::Tone::Warning;
  return ui::Tone::Success;
}

void draw_kiosk_mode_section(settings_ui::KioskSettings& s) {
  ui::checkbox("Full Screen Booth Mode", s.enabled);
  ui::checkbox("Require PIN to exit booth mode", s.requirePinToExit);
  ui::checkbox("ESC exits full screen", s.allowEscapeToExitFullscreen);
  ui::checkbox("Hide mouse cursor in booth mode", s.hideCursorOnLaunch);
  ui::space(8);
  ui::caption("Kiosk hides the operator console until the PIN unlocks Settings.");
}

void draw_kiosk_pin_badge(const settings_ui::KioskSettings& s) {
  const bool configured = s.pinSalt && s.pinHash;
  ui::status_pill(configured ? "PIN CONFIGURED" : "NO PIN", configured ? ui::Tone::Success : ui::Tone::Warning);
  ImGui::SameLine();
  ui::caption("4\u20138 digits");
}

void draw_kiosk_pin_section(const KioskPageView& view, KioskPageForm& form, std::optional<KioskAction>& action) {
  draw_kiosk_pin_badge(form.settings);
  ui::space(6);
  ui::text_field("##kiosk-new-pin", form.new_pin, "New PIN", 200, true);
  ui::text_field("##kiosk-confirm-pin", form.confirm_pin, "Confirm PIN", 200, true);
  ui::space(8);
  // Blocked while a key is being derived, so a second save can't be asked for meanwhile. The
  // action carries no values: the typed PINs stay in the form's strings.
  if (ui::add_primary_button_enabled(!view.preview_mode && !view.saving, "Save Kiosk settings").clicked)
    action = SaveKioskSettings{};
  if (!view.status.empty()) ui::notice_line(view.status, kiosk_status_tone(view.status));
}

void draw_kiosk_columns(const KioskPageView& view, KioskPageForm& form, std::optional<KioskAction>& action) {
  two_columns(
      [&] {
        ui::section_card("Booth window", std::string_view("applies on launch"),
                         [&] { draw_kiosk_mode_section(form.settings); });
      },
      [&] {
        ui::section_card("Operator PIN", pin_caption(form.settings),
                         [&] { draw_kiosk_pin_section(view, form, action); });
      });
}

std::optional<KioskAction> draw_kiosk_page(const KioskPageView& view, KioskPageForm& form) {
  std::optional<KioskAction> action;
  ui::settings_page_heading("kiosk");
  draw_kiosk_columns(view, form, action);
  return action;
}

}  // namespace views::kiosk_page
