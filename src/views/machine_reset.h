#pragma once
// The confirmation dialog of the reset of every machine setting.

namespace settings_ui {

// The dialog's content, inside the modal the caller opened: title, caption and the button row.
void draw_reset_settings_dialog(bool& confirmed, bool& close);
void draw_reset_settings_buttons(bool& confirmed, bool& close);

}  // namespace settings_ui
