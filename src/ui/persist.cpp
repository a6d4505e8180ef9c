/*
 * Keeps header open flags in one process-wide map and carries them through ImGui's settings text.
 * On load, ImGui calls read_open for an entry's heading and read_line for the lines below it; on
 * save it calls write_all. The handler has to be installed before keep_gui_state_at, or the loaded
 * entries find no reader.
 */
#include "ui/persist.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "base/fsutil.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace ui {

namespace {

// The settings file of the running window, empty when none is kept.
std::filesystem::path& gui_state_path() {
  static std::filesystem::path p;
  return p;
}

constexpr std::size_t kMaxGuiStateBytes = 1u << 20;

std::map<std::string, bool, std::less<>>& states() {
  static std::map<std::string, bool, std::less<>> s;
  return s;
}

void* read_open(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  // The entry's name is the header identity; the value line follows.
  auto& s = states();
  // An identity already in the map keeps its value until an Open line replaces it; a new one
  // starts closed. Map nodes do not move, so ImGui can hold the returned pointer while it parses
  // on.
  auto [it, inserted] = s.try_emplace(name, false);
  return &it->second;
}

void read_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  int v = 0;
  if (std::sscanf(line, "Open=%d", &v) == 1) *static_cast<bool*>(entry) = v != 0;
}

void write_all(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* buf) {
  for (const auto& [id, open] : states()) {
    buf->appendf("[%s][%s]\n", handler->TypeName, id.c_str());
    buf->appendf("Open=%d\n\n", open ? 1 : 0);
  }
}

}  // namespace

void install_open_state_persistence(ImGuiContext* ctx) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  // The lookup stops a second install on the same context from adding a duplicate handler, which
  // would write each entry twice.
  if (ImGui::FindSettingsHandler("OpenState") == nullptr) {
    ImGuiSettingsHandler h;
    h.TypeName = "OpenState";
    h.TypeHash = ImHashStr("OpenState");
    h.ReadOpenFn = read_open;
    h.ReadLineFn = read_line;
    h.WriteAllFn = write_all;
    ctx->SettingsHandlers.push_back(h);
  }
  // With no earlier context to go back to, ctx stays current.
  ImGui::SetCurrentContext(previous ? previous : ctx);
}

std::optional<bool> remembered_open_state(std::string_view id) {
  auto& s = states();
  auto it = s.find(id);
  if (it == s.end()) return std::nullopt;
  return it->second;
}

void remember_open_state(std::string_view id, bool open) {
  states()[std::string(id)] = open;
  if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

void clear_open_states() { states().clear(); }

void keep_gui_state_at(std::filesystem::path path) {
  if (!ImGui::GetCurrentContext()) return;
  // With a null IniFilename ImGui raises WantSaveIniSettings instead of writing a file itself, and
  // save_gui_state acts on that flag.
  ImGui::GetIO().IniFilename = nullptr;
  gui_state_path() = std::move(path);
  if (auto bytes = fsutil::read_file(gui_state_path(), kMaxGuiStateBytes))
    ImGui::LoadIniSettingsFromMemory(bytes->data(), bytes->size());
}

void save_gui_state(bool now) {
  if (!ImGui::GetCurrentContext() || gui_state_path().empty()) return;
  ImGuiIO& io = ImGui::GetIO();
  if (!now && !io.WantSaveIniSettings) return;
  std::size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);  // clears WantSaveIniSettings
  (void)fsutil::write_file_atomic(gui_state_path(), std::string_view(text, size));
}

}  // namespace ui
