// The window-state file the booth reads as it opens its operator window (the window layouts the
// toolkit keeps), as it may lie on the disk after a crash, a full disk or another program's hand:
// read through the booth's own loader, which bounds its size and hands it to the toolkit, then
// written back as the booth writes it when it closes.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "ui/persist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ImGuiContext* const context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  static const std::filesystem::path file = fuzz::scratch_dir() / "gui-state.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ui::keep_gui_state_at(file);
  ui::save_gui_state(/*now=*/true);
  ImGui::ClearIniSettings();
  return 0;
}
