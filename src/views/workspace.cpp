#include "views/workspace.h"

#include <cfloat>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/sidebar.h"

namespace app {

namespace {

struct PanelLook {
  ImU32 fill;
  std::optional<ImU32> stroke;
  ImVec2 padding;
};

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNavFocus;

// Runs `body` inside a panel window placed at `pos`; returns the panel's final size.
template <class Body>
ImVec2 panel(const char* name, ImVec2 pos, ImVec2 size, const PanelLook& look, bool auto_height, Body&& body) {
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
  if (auto_height)
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, 20), ImVec2(size.x, FLT_MAX));
  else
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, look.fill);
  ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.value_or(look.fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, look.padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, look.stroke ? 1.0f : 0.0f);
  ImGuiWindowFlags flags = kPanelFlags | (auto_height ? ImGuiWindowFlags_AlwaysAutoResize : 0);
  ImVec2 final_size = size;
  if (ImGui::Begin(name, nullptr, flags)) {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    body();
    final_size = ImGui::GetWindowSize();
  } else {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
  }
  ImGui::End();
  return final_size;
}

const PanelLook kCentralLook{ui::colour::kPage, std::nullopt, ImVec2(24, 16)};
const PanelLook kTopLook{ui::colour::kWhite, ui::colour::kBorder, ImVec2(18, 7)};
const PanelLook kSideLook{ui::colour::kWhite, ui::colour::kBorder, ImVec2(14, 14)};
constexpr float kSideWidth = 252;

}  // namespace

void enter_kiosk_window(kiosk::KioskState& kiosk, WorkspaceRequests& out) {
  kiosk.exit_flag = false;
  kiosk.window_flag = true;
  out.send(WindowCommand::Kind::Fullscreen, true);
  out.send(WindowCommand::Kind::Decorations, false);
  out.send(WindowCommand::Kind::CursorVisible, !kiosk.settings.hideCursorOnLaunch);
}

void enter_booth(WorkspaceArea& area, bool preview_mode, WorkspaceRequests& out) {
  out.go_to("booth");
  area.mode_chooser_shown = false;
  area.kiosk.operator_unlocked = false;
  if (!preview_mode && area.kiosk.settings.enabled) enter_kiosk_window(area.kiosk, out);
}

void leave_kiosk_window(WorkspaceRequests& out) {
  out.send(WindowCommand::Kind::Fullscreen, false);
  out.send(WindowCommand::Kind::Decorations, true);
  out.send(WindowCommand::Kind::CursorVisible, true);
}

const std::string& current_page(const WorkspaceView& view, const WorkspaceRequests& out) {
  return out.go_to_page ? *out.go_to_page : view.page_id;
}

const std::string& current_main_status(const WorkspaceView& view, const WorkspaceRequests& out) {
  return out.main_status ? *out.main_status : view.main_status;
}

const std::string& current_top_bar_status(const WorkspaceView& view, const WorkspaceRequests& out) {
  return out.top_bar_status ? *out.top_bar_status : view.top_bar_status;
}

void draw_damage_reports(const WorkspaceArea& area, const WorkspaceView& view) {
  ui::notice_line(area.kiosk.damage, ui::Tone::Danger);
  ui::notice_line(view.database_failure, ui::Tone::Danger);
}

void draw_workspace_frame(WorkspaceArea& area, std::string& email, std::string& password, const WorkspaceView& view,
                          WorkspaceRequests& out, PageBody page) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 pos = vp->WorkPos, size = vp->WorkSize;
  if (view.update_required) {
    panel("central-panel", pos, size, kCentralLook, false, [&] { draw_update_required_panel(view); });
    return;
  }
  if (!view.signed_in) {
    panel("central-panel", pos, size, kCentralLook, false, [&] {
      draw_damage_reports(area, view);
      draw_sign_in_panel(email, password, view, out);
    });
    return;
  }
  const bool lock = kiosk::operator_lock(area.kiosk, view.preview_mode);
  float top = 0;
  if (current_page(view, out) != "booth" && !lock)
    top = panel("operator-status", pos, ImVec2(size.x, 0), kTopLook, true, [&] {
            draw_top_bar_panel(area, view, out);
          }).y;
  panel("app-nav", ImVec2(pos.x, pos.y + top), ImVec2(kSideWidth, size.y - top), kSideLook, false,
        [&] { draw_app_nav_panel(lock, area, view, out); });
  panel("central-panel", ImVec2(pos.x + kSideWidth, pos.y + top), ImVec2(size.x - kSideWidth, size.y - top),
        kCentralLook, false, [&] { draw_workspace_panel(area, view, lock, out, page); });
  if (current_page(view, out) != "booth" && !lock) draw_reset_dialog(area, view, out);
}

void draw_top_bar_panel(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  draw_top_bar(area, view, out);
}

void draw_app_nav_panel(bool operator_lock, WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  ui::space(4);  // the panel's top margin is 18, the sides 14
  if (operator_lock && current_page(view, out) != "booth") {
    if (ui::nav_item(false, "Back to Booth").clicked) enter_booth(area, view.preview_mode, out);
  }
  draw_app_nav_body(area, view, out);
}

void draw_app_nav_body(WorkspaceArea& area, const WorkspaceView& view, WorkspaceRequests& out) {
  const bool footer = current_page(view, out) != "booth";
  const ImGuiStyle& style = ImGui::GetStyle();
  // The footer (separator and "Reset All Settings") sits at the panel's bottom edge; the page list
  // takes the height above it.
  const float footer_h = footer ? style.ItemSpacing.y + 1 + style.ItemSpacing.y + 34 : 0;
  const float list_h = ImMax(64.0f, ImGui::GetContentRegionAvail().y - footer_h);
  ui::draw_nav_scroll_area(area, view, out, list_h);
  if (!footer) return;
  ImGui::Separator();
  ui::draw_reset_all_settings_button(area, view);
}

void draw_workspace_panel(WorkspaceArea& area, const WorkspaceView& view, bool operator_lock, WorkspaceRequests& out,
                          PageBody page) {
  const std::string& page_id = current_page(view, out);
  ImGui::PushID("workspace");
  const ImGuiID id = ImGui::GetID(page_id.data(), page_id.data() + page_id.size());
  ImGui::PopID();
  if (page_id != "booth") draw_damage_reports(area, view);
  // Bottom margin 24 against the panel's 16.
  ui::begin_scroll_area(id, ImMax(64.0f, ImGui::GetContentRegionAvail().y - 8));
  draw_central_panel(area, view, operator_lock, out, page);
  ui::end_scroll_area();
}

}  // namespace app
