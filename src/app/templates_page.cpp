#include "app/templates_page.h"

#include <algorithm>
#include <cmath>

#include "app/jobs_templates.h"
#include "imgui.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "templates/template_preview.h"
#include "templates/template_sync.h"
#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/template_card.h"
#include "ui/widgets.h"

namespace app {

std::string fmt_size(const nlohmann::json& entry);

namespace {

using Json = nlohmann::json;

const std::string* text_of(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return (it != entry.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

void status_notice(const std::string& status) {
  if (status.empty()) return;
  bool danger = status.starts_with("Could not") || status.find("failed") != std::string::npos;
  ui::notice_line(status, danger ? ui::Tone::Danger : ui::Tone::Accent);
}

platform::DialogRequest package_dialog(platform::DialogKind kind, std::string suggested) {
  platform::DialogRequest r;
  r.kind = kind;
  r.filter = platform::FileFilter{"Template package", {"divuvaruve-template"}};
  r.suggested_name = std::move(suggested);
  return r;
}

void draw_new_template_dialog(App& app, bool actions) {
  auto& area = app.templates;
  bool close_request = false;
  if (!ui::begin_modal("new-template", 360, close_request)) return;
  bool close = false;
  ui::label("New Template", {.size = 18, .bold = true});
  ui::text_field("##new-template-name", area.new_template_name, "Template name");
  int w = static_cast<int>(area.new_template_width), h = static_cast<int>(area.new_template_height);
  ImGui::SetNextItemWidth(140);
  ImGui::InputInt("Width", &w);
  ImGui::SetNextItemWidth(140);
  ImGui::InputInt("Height", &h);
  area.new_template_width = static_cast<std::uint32_t>(std::clamp(w, 1, 20000));
  area.new_template_height = static_cast<std::uint32_t>(std::clamp(h, 1, 20000));
  if (ui::add_button("Cancel").clicked) close = true;
  ImGui::SameLine();
  if (ui::add_primary_button_enabled(actions, "Create").clicked) {
    std::string name = area.new_template_name.empty() ? std::string("New Template") : area.new_template_name;
    start_template_work(app, WorkCreateBlank{name, area.new_template_width, area.new_template_height});
    close = true;
  }
  if (close || close_request) area.new_template_dialog_open = false;
  ui::end_modal(close || close_request);
}

void draw_template_gallery_bar(App& app, bool actions) {
  const bool cloud_ok = app.account.backend_online && actions && app.account.client.has_value();
  if (ui::add_button_enabled(cloud_ok, "Cloud").clicked) ImGui::OpenPopup("template-cloud-menu");
  if (ImGui::BeginPopup("template-cloud-menu")) {
    if (ImGui::MenuItem("Refresh Cloud Templates")) start_cloud_templates(app, CloudRefresh{});
    if (ImGui::MenuItem("Upload pending changes")) start_cloud_templates(app, CloudUploadPending{});
    if (ImGui::MenuItem("Sync & download Cloud")) start_cloud_templates(app, CloudSyncAll{});
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (ui::add_button_enabled(actions, "New").clicked) app.templates.new_template_dialog_open = true;
  ImGui::SameLine();
  if (ui::add_button_enabled(actions, "Import").clicked) {
    auto chosen = platform::desktop().show_dialog(package_dialog(platform::DialogKind::OpenFile, {}));
    if (chosen && !chosen->empty()) start_template_work(app, WorkImport{chosen->front()});
  }
}

void draw_template_grid(App& app, const std::vector<Json>& visible, const std::optional<std::filesystem::path>& root,
                        const std::optional<session::AccountSession>& session) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const int columns = template_grid_columns(avail);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float cell = std::max(1.0f, (avail - (columns - 1) * spacing) / static_cast<float>(columns));
  const Json* opened = nullptr;
  for (std::size_t row = 0; row * columns < visible.size(); ++row) {
    const float row_top = ImGui::GetCursorPosY();
    float row_bottom = row_top;
    for (int c = 0; c < columns; ++c) {
      std::size_t i = row * columns + static_cast<std::size_t>(c);
      if (i >= visible.size()) break;
      const float x0 = ImGui::GetCursorStartPos().x + static_cast<float>(c) * (cell + spacing);
      ImGui::SetCursorPos(ImVec2(x0, row_top));
      const Json& entry = visible[i];
      const std::string* id = text_of(entry, "id");
      if (!id) continue;
      ImGui::BeginGroup();
      ImGui::PushItemWidth(cell);
      ImGui::BeginChild(ImGui::GetID(id->c_str()), ImVec2(cell, 220), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
      bool selected = *id == app.templates.selected_template_id;
      if (templates::load_template_preview_texture(app.templates.previews, entry, selected, root,
                                                   app.account.account_id, session)) {
        opened = &entry;
      }
      ImGui::EndChild();
      ImGui::PopItemWidth();
      ImGui::EndGroup();
      row_bottom = std::max(row_bottom, ImGui::GetCursorPosY());
    }
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorStartPos().x, row_bottom));
    ui::space(12);
  }
  if (opened) open_template_from_entry(app, *opened);
}

void draw_editor_view(App& app, const std::vector<Json>& list, const std::optional<std::filesystem::path>& root,
                      bool actions) {
  auto& area = app.templates;
  bool local = false;
  if (root && app.account.account_id) {
    auto doc = template_sync::load_template_json(*root, *app.account.account_id, area.selected_template_id);
    local = doc && doc->has_value();
  }
  if (ui::add_button_enabled(!template_job_running(app), "\u2190 All Templates").clicked)
    area.template_editor_open = false;
  ImGui::SameLine();
  ui::label(area.selected_template_name, {.size = 16, .colour = IM_COL32(23, 32, 51, 255), .wrap = false});
  ImGui::SameLine();
  ui::status_pill(local ? "LOCAL" : "CLOUD", local ? ui::Tone::Success : ui::Tone::Neutral);
  if (local) {
    ImGui::SameLine();
    if (ui::add_button_enabled(actions, "Export").clicked) {
      auto chosen = platform::desktop().show_dialog(
          package_dialog(platform::DialogKind::SaveFile, area.selected_template_name + ".divuvaruve-template"));
      if (chosen && !chosen->empty()) start_template_work(app, WorkExport{area.selected_template_id, chosen->front()});
    }
    ImGui::SameLine();
    if (ui::add(ui::danger_button("Delete"), actions).clicked) area.pending_delete_id = area.selected_template_id;
  }
  status_notice(app.shell.status);
  ui::space(10);
  if (!local) {
    if (ui::add_button_enabled(app.account.backend_online && actions, "Download Template to edit").clicked) {
      start_cloud_templates(app, CloudDownload{{area.selected_template_id}});
    }
  } else if (const Json* entry = find_json_by_id(list, area.selected_template_id)) {
    ui::key_value_row("Size", fmt_size(*entry));
  }
  ui::space(10);
  if (area.pending_delete_id == area.selected_template_id) {
    ui::section_card("Delete Template", std::nullopt, [&] {
      ui::label("The Template is removed from this computer; the Cloud deletion is sent with the next sync.");
      if (ui::add(ui::danger_button("Delete Template"), actions).clicked) {
        start_template_work(app, WorkDelete{area.selected_template_id});
        area.pending_delete_id.clear();
      }
      ImGui::SameLine();
      if (ui::add_button("Cancel").clicked) area.pending_delete_id.clear();
    });
  }
}

}  // namespace

int template_grid_columns(float available_width) {
  return std::max(1, static_cast<int>(std::floor((available_width + 12.0f) / 203.0f)));
}

bool template_actions_enabled(const App& app) { return !app.shell.preview_mode && !template_job_running(app); }

std::optional<session::AccountSession> session_for_previews(const App& app) {
  if (!app.account.client || !app.account.backend_online || !app.account.account_id) return std::nullopt;
  return api::session_from_client(*app.account.client, *app.account.account_id, app.account.account_name.value_or(""));
}

const nlohmann::json* find_json_by_id(const std::vector<nlohmann::json>& list, const std::string& id) {
  for (const auto& e : list)
    if (const std::string* v = text_of(e, "id"); v && *v == id) return &e;
  return nullptr;
}

void open_template_from_entry(App& app, const nlohmann::json& entry) {
  const std::string* id = text_of(entry, "id");
  if (!id) return;
  const std::string* name = text_of(entry, "name");
  app.templates.selected_template_id = *id;
  app.templates.selected_template_name = name ? *name : *id;
  app.templates.template_editor_open = true;
}

std::string fmt_size(const nlohmann::json& entry) {
  auto num = [&](const char* k) -> std::string {
    if (!entry.is_object() || !entry.contains(k) || !entry[k].is_number_integer()) return "?";
    return std::to_string(entry[k].get<std::int64_t>());
  };
  return num("width") + " \u00d7 " + num("height");
}

void draw_templates_page(App& app) {
  auto& area = app.templates;
  if (!area.template_editor_open) {
    if (const auto* row = ui::settings_page_row("templates")) ui::page_heading(row->title, row->description);
  }
  if (!app.shell.preview_mode && !area.cloud_templates_started && app.account.backend_online &&
      app.account.client.has_value() && !template_job_running(app)) {
    start_cloud_templates(app, CloudRefresh{});
  }
  std::optional<std::filesystem::path> root;
  if (auto r = template_sync::templates_root()) root = *r;
  const std::vector<Json> list = merge_template_dimensions(app);
  const bool actions = template_actions_enabled(app);

  if (app.shell.preview_mode && !area.template_editor_open && !app.shell.preview_template_opened &&
      platform::env("DIVUVARUVE_PREVIEW_TEMPLATE") && !list.empty() && text_of(list.front(), "id")) {
    app.shell.preview_template_opened = true;
    open_template_from_entry(app, list.front());
  }

  if (area.template_editor_open && !area.selected_template_id.empty()) {
    draw_editor_view(app, list, root, actions);
    return;
  }

  draw_template_gallery_bar(app, actions);
  if (area.new_template_dialog_open) draw_new_template_dialog(app, actions);
  status_notice(app.shell.status);
  ui::space(12);
  const std::vector<Json> visible = skip_deleted_templates(list);
  if (visible.empty()) {
    if (area.cloud_templates_rx) {
      ui::label("Loading\u2026");
    } else {
      ui::info_card("No Templates", "Create a Template or import an archive.");
    }
  }
  templates::poll_template_preview_loader(area.previews);
  draw_template_grid(app, visible, root, session_for_previews(app));
}

}  // namespace app
