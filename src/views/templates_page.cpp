#include "views/templates_page.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/pages.h"
#include "ui/template_card.h"
#include "ui/widgets.h"

namespace views::templates_page {

namespace {

using Json = nlohmann::json;

const std::string* text_of(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return (it != entry.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

void status_notice(const std::string& status) {
  if (status.empty()) return;
  ui::notice_line(status, template_status_tone(status));
}

}  // namespace

int template_grid_columns(float available_width) {
  return std::max(1, static_cast<int>(std::floor((available_width + 12.0f) / 203.0f)));
}

std::string template_size_text(const nlohmann::json& entry) {
  auto num = [&](const char* k) -> std::string {
    if (!entry.is_object() || !entry.contains(k) || !entry[k].is_number_integer()) return "?";
    return std::to_string(entry[k].get<std::int64_t>());
  };
  return num("width") + " \u00d7 " + num("height");
}

ui::Tone template_status_tone(std::string_view status) {
  const bool danger = status.starts_with("Could not") || status.find("failed") != std::string_view::npos;
  return danger ? ui::Tone::Danger : ui::Tone::Accent;
}

void draw_new_template_dialog(const TemplatesPageView& view, NewTemplateForm& form,
                              std::optional<TemplatesAction>& action) {
  bool close_request = false;
  if (!ui::begin_modal("new-template", 360, close_request)) return;
  bool close = false;
  ui::label("New Template", {.size = 18, .bold = true});
  ui::text_field("##new-template-name", form.name, "Template name");
  int w = static_cast<int>(form.width), h = static_cast<int>(form.height);
  ImGui::SetNextItemWidth(140);
  ImGui::InputInt("Width", &w);
  ImGui::SetNextItemWidth(140);
  ImGui::InputInt("Height", &h);
  form.width = static_cast<std::uint32_t>(std::clamp(w, 1, 20000));
  form.height = static_cast<std::uint32_t>(std::clamp(h, 1, 20000));
  if (ui::add_button("Cancel").clicked) close = true;
  ImGui::SameLine();
  bool create = false;
  if (ui::add_primary_button_enabled(view.actions, "Create").clicked) {
    create = true;
    close = true;
  }
  if (create) {
    action = CreateBlankTemplate{form.name.empty() ? std::string("New Template") : form.name, form.width, form.height};
  } else if (close || close_request) {
    action = CloseNewTemplateDialog{};
  }
  ui::end_modal(close || close_request);
}

void draw_template_gallery_bar(const TemplatesPageView& view, std::optional<TemplatesAction>& action) {
  if (ui::add_button_enabled(view.cloud_enabled, "Cloud").clicked) ImGui::OpenPopup("template-cloud-menu");
  if (ImGui::BeginPopup("template-cloud-menu")) {
    if (ImGui::MenuItem("Refresh Cloud Templates")) action = RefreshCloudTemplates{};
    if (ImGui::MenuItem("Upload pending changes")) action = UploadPendingTemplates{};
    if (ImGui::MenuItem("Sync & download Cloud")) action = SyncCloudTemplates{};
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (ui::add_button_enabled(view.actions, "New").clicked) action = OpenNewTemplateDialog{};
  ImGui::SameLine();
  if (ui::add_button_enabled(view.actions, "Import").clicked) action = ImportTemplate{};
}

void draw_template_grid(const std::vector<TemplateCardView>& cards, std::optional<TemplatesAction>& action,
                        std::optional<std::string>& wanted) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const int columns = template_grid_columns(avail);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float cell = std::max(1.0f, (avail - (columns - 1) * spacing) / static_cast<float>(columns));
  for (std::size_t row = 0; row * columns < cards.size(); ++row) {
    const float row_top = ImGui::GetCursorPosY();
    float row_bottom = row_top;
    for (int c = 0; c < columns; ++c) {
      std::size_t i = row * columns + static_cast<std::size_t>(c);
      if (i >= cards.size()) break;
      const float x0 = ImGui::GetCursorStartPos().x + static_cast<float>(c) * (cell + spacing);
      ImGui::SetCursorPos(ImVec2(x0, row_top));
      const TemplateCardView& card = cards[i];
      const std::string* id = card.entry ? text_of(*card.entry, "id") : nullptr;
      if (!id) continue;
      ImGui::BeginGroup();
      ImGui::PushItemWidth(cell);
      ImGui::BeginChild(ImGui::GetID(id->c_str()), ImVec2(cell, 220), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
      const auto drawn = ::templates::draw_template_card(*card.entry, card.selected, card.texture, card.placeholder);
      if (drawn.clicked) action = OpenTemplate{*id};
      if (drawn.visible && card.preview_wanted && !wanted) wanted = *id;
      ImGui::EndChild();
      ImGui::PopItemWidth();
      ImGui::EndGroup();
      row_bottom = std::max(row_bottom, ImGui::GetCursorPosY());
    }
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorStartPos().x, row_bottom));
    ui::space(12);
  }
}

void draw_template_editor(const TemplateEditorView& editor, bool actions, const std::string& status,
                          std::optional<TemplatesAction>& action) {
  if (ui::add_button_enabled(editor.can_leave, "\u2190 All Templates").clicked) action = LeaveTemplateEditor{};
  ImGui::SameLine();
  ui::label(editor.name, {.size = 16, .colour = IM_COL32(23, 32, 51, 255), .wrap = false});
  ImGui::SameLine();
  ui::status_pill(editor.local ? "LOCAL" : "CLOUD", editor.local ? ui::Tone::Success : ui::Tone::Neutral);
  if (editor.local) {
    ImGui::SameLine();
    if (ui::add_button_enabled(actions, "Export").clicked)
      action = ExportTemplate{editor.id, editor.name + ".divuvaruve-template"};
    ImGui::SameLine();
    if (ui::add(ui::danger_button("Delete"), actions).clicked) action = AskDeleteTemplate{editor.id};
  }
  status_notice(status);
  ui::space(10);
  if (!editor.local) {
    if (ui::add_button_enabled(editor.backend_online && actions, "Download Template to edit").clicked)
      action = DownloadTemplate{editor.id};
  } else if (editor.entry) {
    ui::key_value_row("Size", template_size_text(*editor.entry));
  }
  ui::space(10);
  if (editor.delete_pending) {
    ui::section_card("Delete Template", std::nullopt, [&] {
      ui::label("The Template is removed from this computer; the Cloud deletion is sent with the next sync.");
      if (ui::add(ui::danger_button("Delete Template"), actions).clicked) action = DeleteTemplate{editor.id};
      ImGui::SameLine();
      if (ui::add_button("Cancel").clicked) action = CancelDeleteTemplate{};
    });
  }
}

std::optional<TemplatesAction> draw_templates_page(const TemplatesPageView& view, NewTemplateForm& form) {
  std::optional<TemplatesAction> action;
  if (view.heading) {
    if (const auto* row = ui::settings_page_row("templates")) ui::page_heading(row->title, row->description);
  }
  if (view.editor) {
    draw_template_editor(*view.editor, view.actions, view.status, action);
    return action;
  }
  draw_template_gallery_bar(view, action);
  if (view.new_dialog_open) draw_new_template_dialog(view, form, action);
  status_notice(view.status);
  ui::space(12);
  if (view.cards.empty()) {
    if (view.loading) {
      ui::label("Loading\u2026");
    } else {
      ui::info_card("No Templates", "Create a Template or import an archive.");
    }
  }
  std::optional<std::string> wanted;
  draw_template_grid(view.cards, action, wanted);
  if (!action && wanted) action = LoadTemplatePreview{*wanted};
  return action;
}

}  // namespace views::templates_page
