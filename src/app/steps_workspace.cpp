// Construction and per-frame steps of the workspace frame (theme, single screens, panels).
// Until the workspace is built these draw a plain placeholder: the window title and the status
// lines, so the booth window shows that it runs. The workspace's issue replaces them (order and
// meaning: app/steps.h).
#include <imgui.h>

#include "app/steps.h"
#include "views/booth_page.h"
#include "views/welcome.h"

namespace app {

bool is_operator_page_id(std::string_view) { return false; }

void install_theme_and_fonts() { views::welcome::install_start_button_fonts(ImGui::GetCurrentContext()); }

namespace {
void begin_full_window(const char* id) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
}
}  // namespace

void draw_update_required_screen(App&, Frame&, const std::string& current, const std::string& required) {
  begin_full_window("update-required");
  ImGui::Text("Update required");
  ImGui::Text("This booth runs %s; the service needs %s.", current.c_str(), required.c_str());
  ImGui::End();
}

void frame_sign_in_screen(App&, Frame&) {}

void frame_screen_saver_and_panels(App& app, Frame& frame) {
  if (app.shell.page_id == "booth") {
    frame_booth_page(app, frame, false);
    return;
  }
  begin_full_window("central-panel");
  ImGui::TextUnformatted("pellandro");
  ImGui::Separator();
  ImGui::Text("Page: %s", app.shell.page_id.c_str());
  if (app.shell.preview_mode) ImGui::TextUnformatted("Preview mode");
  if (!app.shell.status.empty()) ImGui::TextUnformatted(app.shell.status.c_str());
  if (!app.update.update_status.empty()) ImGui::TextUnformatted(app.update.update_status.c_str());
  ImGui::End();
}

}  // namespace app
