// The History page: tabs, the gates of both tabs, the Local tab's toolbar and list.
#include "app/history_page.h"

#include <imgui.h>

#include "app/app.h"
#include "app/jobs_events.h"
#include "core/core.h"
#include "results/results.h"
#include "ui/pages.h"
#include "ui/widgets.h"

namespace {
constexpr std::size_t kHistoryPageSize = 24;
}  // namespace

namespace app {

namespace {

std::string pill_name(const nlohmann::json& event, const std::string& active_event_id) {
  auto it = event.find("name");
  return it != event.end() && it->is_string() ? it->get<std::string>() : active_event_id;
}

bool tab(const char* text, bool selected) {
  const bool clicked = ImGui::Selectable(text, selected, 0, ImGui::CalcTextSize(text));
  ui::probe::record(ui::probe::Item::Kind::NavItem, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), selected);
  return clicked;
}
}  // namespace

std::optional<session::AccountSession> history_session(const App& app) {
  const auto& a = app.account;
  if (!a.client || !a.account_id || !a.account_name) return std::nullopt;
  return api::session_from_client(*a.client, *a.account_id, *a.account_name);
}

ui::Tone history_status_tone(std::string_view text) {
  if (text.starts_with("Could not") || text.find("unavailable") != std::string_view::npos) return ui::Tone::Danger;
  return ui::Tone::Accent;
}

void draw_history_tabs(bool& cloud_tab) {
  if (tab("Local Results", !cloud_tab)) cloud_tab = false;
  ImGui::SameLine();
  if (tab("Cloud History", cloud_tab)) cloud_tab = true;
}

void draw_local_history_toolbar(const nlohmann::json& event, const std::string& active_event_id, App& app) {
  auto& e = app.events;
  ui::status_pill("EVENT \u00b7 " + pill_name(event, active_event_id), ui::Tone::Info);
  ImGui::SameLine();
  if (ui::add_button("Refresh local Results").clicked) {
    e.history_results.clear();
    e.history_total = 0;
    e.history_status.clear();
    e.history_loaded_generation.reset();
  }
  ImGui::SameLine();
  if (ui::add_button("Open Results folder").clicked) {
    auto folder = results::results_folder();
    core::Status opened =
        folder ? core::open_with_shell(folder->string()) : core::Status(std::unexpected(folder.error()));
    e.history_status =
        opened ? std::string("Opened Results folder") : "Could not open Results folder: " + opened.error().text;
  }
}

void draw_history_page(App& app) {
  auto& e = app.events;
  auto& a = app.account;
  ui::settings_page_heading("history");
  draw_history_tabs(e.history_cloud_tab);
  ui::space(8);
  if (e.history_cloud_tab) {
    const auto session = history_session(app);
    if (!a.backend_online) {
      ui::info_card("Cloud History needs the Backend", "Connect to the internet to browse Cloud History.");
      return;
    }
    if (!session) {
      ui::info_card("Not signed in", "Sign in to view Cloud History.");
      return;
    }
    ui::plain_card([&] { ui::info_card("No Cloud History yet", ""); });
    return;
  }
  const nlohmann::json* event = find_event_by_id(a.events, a.active_event_id);
  if (!event) {
    ui::info_card("Select an active Event", "Local Results are scoped to the active Event.");
    return;
  }
  draw_local_history_toolbar(*event, a.active_event_id, app);
  if (!e.history_status.empty()) ui::notice_line(e.history_status, history_status_tone(e.history_status));
  // The animated recordings section joins here once the recordings list is part of the program.
  const bool load = e.history_status.empty() && e.history_results.empty();
  ui::space(8);
  views::history::history_container(app, load);
}

}  // namespace app

namespace views::history {

void history_container(app::App& app, bool load) {
  auto& e = app.events;
  const auto& a = app.account;
  if (load && e.history_loaded_generation != e.history_generation && a.account_id) {
    e.history_loaded_generation = e.history_generation;
    auto root = results::results_folder();
    if (!root) {
      e.history_status = "History storage is unavailable";
    } else if (auto page = results::list_results_page(*root, *a.account_id, a.active_event_id, 1, kHistoryPageSize)) {
      e.history_results = std::move(page->results);
      e.history_total = page->total;
    } else {
      e.history_status = "Could not load local Results: " + page.error().text();
    }
  }
  if (e.history_results.empty()) {
    ui::info_card("No local Results", "Captured sessions for this Event appear here.");
    return;
  }
  ui::caption_owned(std::to_string(e.history_total) + " local Results");
  for (const auto& r : e.history_results) ui::key_value_row(r.id, r.resultPath.filename().string());
}

}  // namespace views::history
