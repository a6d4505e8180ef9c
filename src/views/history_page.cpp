// The History page: tabs, the gates of both tabs, the Local tab's toolbar and list.
#include "views/history_page.h"

#include <imgui.h>

#include "ui/pages.h"
#include "ui/widgets.h"

namespace views::history {

namespace {

bool tab(const char* text, bool selected) {
  const bool clicked = ImGui::Selectable(text, selected, 0, ImGui::CalcTextSize(text));
  ui::probe::record(ui::probe::Item::Kind::NavItem, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), selected);
  return clicked;
}

}  // namespace

std::string history_event_name(const nlohmann::json& event, const std::string& active_event_id) {
  auto it = event.find("name");
  return it != event.end() && it->is_string() ? it->get<std::string>() : active_event_id;
}

ui::Tone history_status_tone(std::string_view text) {
  if (text.starts_with("Could not") || text.find("unavailable") != std::string_view::npos) return ui::Tone::Danger;
  return ui::Tone::Accent;
}

void draw_history_tabs(bool cloud_tab, std::optional<HistoryAction>& action) {
  if (tab("Local Results", !cloud_tab)) action = ShowHistoryTab{false};
  ImGui::SameLine();
  if (tab("Cloud History", cloud_tab)) action = ShowHistoryTab{true};
}

void draw_local_history_toolbar(const HistoryPageView& view, std::optional<HistoryAction>& action) {
  ui::status_pill("EVENT \u00b7 " + history_event_name(*view.event, view.active_event_id), ui::Tone::Info);
  ImGui::SameLine();
  if (ui::add_button("Refresh local Results").clicked) action = RefreshLocalResults{};
  ImGui::SameLine();
  if (ui::add_button("Open Results folder").clicked) action = OpenResultsFolder{};
}

void draw_local_results_list(const HistoryPageView& view) {
  if (view.results.empty()) {
    ui::info_card("No local Results", "Captured sessions for this Event appear here.");
    return;
  }
  ui::caption_owned(std::to_string(view.total) + " local Results");
  for (const auto& r : view.results) ui::key_value_row(r.id, r.resultPath.filename().string());
}

std::optional<HistoryAction> draw_history_page(const HistoryPageView& view) {
  std::optional<HistoryAction> action;
  ui::settings_page_heading("history");
  draw_history_tabs(view.cloud_tab, action);
  ui::space(8);
  if (view.cloud_tab) {
    if (!view.backend_online) {
      ui::info_card("Cloud History needs the Backend", "Connect to the internet to browse Cloud History.");
    } else if (!view.signed_in) {
      ui::info_card("Not signed in", "Sign in to view Cloud History.");
    } else {
      ui::plain_card([&] { ui::info_card("No Cloud History yet", ""); });
    }
    return action;
  }
  if (!view.event) {
    ui::info_card("Select an active Event", "Local Results are scoped to the active Event.");
    return action;
  }
  draw_local_history_toolbar(view, action);
  if (!view.status.empty()) ui::notice_line(view.status, history_status_tone(view.status));
  if (view.recordings_section) view.recordings_section();
  ui::space(8);
  draw_local_results_list(view);
  return action;
}

}  // namespace views::history
