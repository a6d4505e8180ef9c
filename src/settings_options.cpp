// The option lists of the settings pages.
#include "settings_options.h"

#include <imgui.h>

#include <string>

namespace settings_ui {

using event_settings::AutoPrint;

namespace {
// The order of the entries is the order of the rows on screen.
constexpr Option<AutoPrint> kAutoPrint[] = {{AutoPrint::Unset, "Default"}, {AutoPrint::Yes, "On"}, {AutoPrint::No, "Off"}};
}  // namespace

// The span points at a constant with static lifetime, so it stays valid for the whole run.
std::span<const Option<AutoPrint>> auto_print_option_table() { return kAutoPrint; }

std::string_view auto_print_label(AutoPrint value) {
  for (const auto& o : kAutoPrint)
    if (o.value == value) return o.label;
  return "Default";
}

bool auto_print_options(AutoPrint& field) {
  bool changed = false;
  for (const auto& o : kAutoPrint) {
    const std::string label(o.label);
    // Clicking the row that is already chosen does not count as a change.
    if (ImGui::Selectable(label.c_str(), field == o.value) && field != o.value) {
      field = o.value;
      changed = true;
    }
  }
  return changed;
}

bool value_label_options(std::span<const Option<std::string_view>> options, std::string& field) {
  bool changed = false;
  for (const auto& o : options) {
    // ImGui needs a terminated C string, which a string_view does not promise.
    const std::string label(o.label);
    ImGui::PushID(label.c_str());
    if (ImGui::Selectable(label.c_str(), field == o.value) && field != o.value) {
      // Copies the text, so the field does not depend on the lifetime of the options.
      field = std::string(o.value);
      changed = true;
    }
    ImGui::PopID();
  }
  return changed;
}

}  // namespace settings_ui
