#pragma once
// The Kiosk settings page: the booth window's flags and the operator PIN form. The checkboxes and
// the two PIN fields edit their records in place; saving goes out as an action.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/kiosk.h"
#include "ui/cards.h"

namespace views::kiosk_page {

struct KioskPageView {
  bool preview_mode = false;
  bool saving = false;  // a new PIN's key is being derived
  const std::string& status;
};

// The form the page edits in place: the settings in memory and the two PIN fields.
struct KioskPageForm {
  settings_ui::KioskSettings& settings;
  std::string& new_pin;
  std::string& confirm_pin;
};

struct SaveKioskSettings {};  // "Save Kiosk settings"
using KioskAction = std::variant<SaveKioskSettings>;

// "configured" with both a salt and a key stored, else "not set".
std::string_view pin_caption(const settings_ui::KioskSettings& settings);
// The kiosk status line's tone: Danger for a failure ("Could not …") or a refused PIN, Warning for a
// refused close, Success otherwise.
ui::Tone kiosk_status_tone(std::string_view status);

// The page for the page id "kiosk": heading, "Booth window" and "Operator PIN" side by side.
std::optional<KioskAction> draw_kiosk_page(const KioskPageView& view, KioskPageForm& form);
void draw_kiosk_mode_section(settings_ui::KioskSettings& settings);
void draw_kiosk_pin_section(const KioskPageView& view, KioskPageForm& form, std::optional<KioskAction>& action);
// The body below the heading: the two section cards side by side.
void draw_kiosk_columns(const KioskPageView& view, KioskPageForm& form, std::optional<KioskAction>& action);
// The PIN state row at the top of "Operator PIN": the pill and the "4–8 digits" caption.
void draw_kiosk_pin_badge(const settings_ui::KioskSettings& settings);

}  // namespace views::kiosk_page
