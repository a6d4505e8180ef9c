#pragma once
// Open/closed state of collapsing headers that survives restarts: kept per header identity text and
// written to the toolkit's settings file (its [OpenState] section) with the window positions.
#include <optional>
#include <string>
#include <string_view>

struct ImGuiContext;

namespace ui {

// Registers the settings handler on `ctx` (once per context).
void install_open_state_persistence(ImGuiContext* ctx);

// The remembered state of the header `id`, if the operator ever opened or closed it.
std::optional<bool> remembered_open_state(std::string_view id);
void remember_open_state(std::string_view id, bool open);
// Forgets everything (tests).
void clear_open_states();

}  // namespace ui
