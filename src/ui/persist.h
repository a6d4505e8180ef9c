#pragma once
// Open/closed state of collapsing headers that survives restarts: kept per header identity text and
// written to the toolkit's settings file (its [OpenState] section) with the window positions.
#include <filesystem>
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

// Keeps the current context's settings (window positions, the [OpenState] section) in the file
// `path`. The file is read now, whole, through the regular-file-only read that never waits (a FIFO,
// a device or a file too large in its place is passed over: nothing is remembered), and its bytes
// handed to the toolkit; the toolkit itself never opens it. Call after the handlers are installed.
void keep_gui_state_at(std::filesystem::path path);
// Writes the settings to that file (a new file renamed into place) when the toolkit asks for a save,
// or at once with `now` (the window closing). Nothing without a file to keep them in; a failed
// write is left for the next save.
void save_gui_state(bool now = false);

}  // namespace ui
