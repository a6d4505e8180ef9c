#pragma once
// Option lists of the settings pages: each list routine adds one selectable row per option while its
// host's drop-down box is open and writes the chosen value into the edited field.
#include <span>
#include <string_view>

#include "event_settings.h"

namespace settings_ui {

template <class V>
struct Option {
  V value;
  std::string_view label;
};

// Auto Print: "Default" (unset), "On", "Off".
std::span<const Option<event_settings::AutoPrint>> auto_print_option_table();
// The label of the current value ("Default", "On", "Off").
std::string_view auto_print_label(event_settings::AutoPrint value);
// The rows of the Auto Print list; true when a row changed the field. Call inside an open combo.
bool auto_print_options(event_settings::AutoPrint& field);

// A plain list over (value, label) texts; true when a row changed the field.
bool value_label_options(std::span<const Option<std::string_view>> options, std::string& field);

}  // namespace settings_ui
