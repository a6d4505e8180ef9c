/*
 * Draws the template list and the template editor page, and turns the user's clicks into at most
 * one TemplatesAction per frame. draw_templates_page starts with an empty action and passes it by
 * reference through the drawing functions; a later assignment replaces an earlier one unless the
 * code tests for it first. The actions are only returned, for the caller to carry out, whereas
 * typed text and sizes go straight into the form objects. Dialogs and popups are drawn in the same
 * pass as the page, and a preview request is issued only when nothing else was asked for.
 */
#include "views/templates_page.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "base/textutil.h"
#include "ui/pages.h"
#include "ui/template_card.h"
#include "ui/widgets.h"

namespace views::templates_page {

namespace {

using Json = nlohmann::json;

// Returns a pointer into `entry`, not a copy, so it is valid only while that JSON value lives
// unchanged. Null covers a non-object entry, a missing key and a value that is not a string.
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

// Each column counts 203 pixels, and the 12 added makes up for the gap the last column does not
// need. A width of 800 gives 812 / 203 = 4 columns, 799 gives 3, and a very narrow 100 still gives
// 1, so callers can divide by the result.
int template_grid_columns(float available_width) {
  return std::max(1, static_cast<int>(std::floor((available_width + 12.0f) / 203.0f)));
}

// The tone depends on the message's wording, case included: "Could not" counts only at the start,
// "failed" anywhere. Rewording a status text can therefore change its colour.
ui::Tone template_status_tone(std::string_view status) {
  const bool danger = status.starts_with("Could not") || status.find("failed") != std::string_view::npos;
  return danger ? ui::Tone::Danger : ui::Tone::Accent;
}

void draw_new_template_dialog(const TemplatesPageView& view, NewTemplateForm& form,
                              std::optional<TemplatesAction>& action) {
  bool close_request = false;
  // end_modal is reached only when begin_modal returned true, so the early return must stay ahead
  // of the dialog's contents.
  if (!ui::begin_modal("new-template", 360, close_request)) return;
  bool close = false;
  ui::label("New Template", {.size = 18, .bold = true});
  ui::label("Name", {.wrap = false});
  ImGui::SameLine();
  ui::text_field("##new-template-name", form.name, "Template name", 240);
  int w = static_cast<int>(form.width), h = static_cast<int>(form.height);
  ui::label("Width ", {.wrap = false});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100);
  // The form is written only when the field was edited, and then within 1 to 20000, so the cast to
  // unsigned never meets a negative number.
  if (ImGui::InputInt("##new-width", &w, 0, 0)) form.width = static_cast<std::uint32_t>(std::clamp(w, 1, 20000));
  ImGui::SameLine();
  ui::label("Height ", {.wrap = false});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100);
  if (ImGui::InputInt("##new-height", &h, 0, 0)) form.height = static_cast<std::uint32_t>(std::clamp(h, 1, 20000));
  if (ui::add_button("Cancel").clicked) close = true;
  ImGui::SameLine();
  // A name made up only of blanks keeps Create disabled. The trimmed text serves just this test;
  // the action carries the name as typed.
  const bool named = !textutil::trim_ascii(form.name).empty();
  // Create is tested first and closing comes in the else branch, so CloseNewTemplateDialog cannot
  // overwrite the creation request in the same frame.
  if (ui::add_primary_button_enabled(view.actions && named, "Create").clicked) {
    action = CreateBlankTemplate{form.name, form.width, form.height};
    close = true;
  } else if (close || close_request) {
    action = CloseNewTemplateDialog{};
  }
  ui::end_modal(close || close_request);
}

void draw_template_gallery_actions(bool actions, std::optional<TemplatesAction>& action) {
  if (ui::add_button_enabled(actions, "New").clicked) action = OpenNewTemplateDialog{};
  ImGui::SameLine();
  if (ui::add_button_enabled(actions, "Import").clicked) action = ImportTemplate{};
}

void draw_cloud_menu(std::optional<TemplatesAction>& action) {
  if (!ImGui::BeginPopup("template-cloud-menu")) return;
  if (ImGui::MenuItem("Refresh Cloud Templates")) action = RefreshCloudTemplates{};
  if (ImGui::MenuItem("Upload pending changes")) action = UploadPendingTemplates{};
  if (ImGui::MenuItem("Sync & download Cloud")) action = SyncCloudTemplates{};
  ImGui::EndPopup();
}

void draw_template_list_header(const TemplatesPageView& view, std::optional<TemplatesAction>& action) {
  // The popup is opened here and drawn by draw_cloud_menu under the same ID; both calls have to
  // stay in the same window and ID scope to match.
  if (ui::add_button_enabled(view.cloud_enabled, "Cloud").clicked) ImGui::OpenPopup("template-cloud-menu");
  draw_cloud_menu(action);
  ImGui::SameLine();
  draw_template_gallery_actions(view.actions, action);
}

// Lays the cards out by explicit cursor positions, row by row. Besides a click, it reports through
// `wanted` the first visible card that still needs a preview.
void draw_template_grid(const std::vector<TemplateCardView>& cards, std::optional<TemplatesAction>& action,
                        std::optional<std::string>& wanted) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const int columns = template_grid_columns(avail);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The gaps between columns are taken off before dividing: 800 pixels with 4 columns and a
  // spacing of 12 gives (800 - 36) / 4 = 191 per cell.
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
      // An entry without a text id is skipped but keeps its place, leaving an empty cell, because
      // positions follow from the index.
      if (!id) continue;
      ImGui::BeginGroup();
      ImGui::PushItemWidth(cell);
      // The child window's ID comes from the template id, so ids must differ between cards for
      // ImGui to keep the cells apart.
      ImGui::BeginChild(ImGui::GetID(id->c_str()), ImVec2(cell, 220), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
      const auto drawn = ::templates::draw_template_card(*card.entry, card.selected, card.texture, card.placeholder);
      if (drawn.clicked) action = OpenTemplate{*id};
      // Only the first match is kept, so previews are requested one per frame, and cards scrolled
      // out of view do not ask for one.
      if (drawn.visible && card.preview_wanted && !wanted) wanted = *id;
      ImGui::EndChild();
      ImGui::PopItemWidth();
      ImGui::EndGroup();
      row_bottom = std::max(row_bottom, ImGui::GetCursorPosY());
    }
    // Each cell moved the cursor back to the row's top, so it is set below the tallest cell before
    // the next row starts.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorStartPos().x, row_bottom));
    ui::space(12);
  }
}

// A non-blank new name is used exactly as typed. Otherwise the current name is trimmed and
// extended, so " Proof " becomes "Proof Copy".
std::string duplicate_name(std::string_view new_template_name, std::string_view template_name) {
  if (!textutil::trim_ascii(new_template_name).empty()) return std::string(new_template_name);
  return std::string(textutil::trim_ascii(template_name)) + " Copy";
}

void draw_unsaved_changes_dialog(const TemplateEditorView& editor, bool actions,
                                 std::optional<TemplatesAction>& action) {
  bool close_request = false;
  if (!ui::begin_modal("template-unsaved", 420, close_request)) return;
  ui::page_heading("Save changes before leaving?", "Your Template has unsaved changes.");
  bool close = false;
  if (ui::add_primary_button_enabled(actions, "Save").clicked) {
    // Carries true here and false from the editor's own Save button, so the receiver can tell the
    // two apart.
    action = SaveTemplate{true};
    close = true;
  }
  ImGui::SameLine();
  if (ui::add_button("Discard changes").clicked) {
    action = DiscardTemplateChanges{};
    close = true;
  }
  ImGui::SameLine();
  if (ui::add_button("Keep editing").clicked) close = true;
  // `close` is also set by Save and Discard; testing `action` first keeps their request from being
  // replaced by a plain close.
  if (!action && (close || close_request)) action = CloseUnsavedDialog{};
  (void)editor;
  ui::end_modal(close || close_request);
}

namespace {

// Works out a button's width before it is drawn, with 14 pixels on either side: text 40 wide gives
// 68. It has to agree with the real button padding for the right alignment to come out.
float button_width(std::string_view text) { return ui::text_size(text, ui::kButtonSize).x + 2 * 14; }

}  // namespace

void draw_rename_popup(const TemplateEditorView& editor, const TemplateEditorForm& form,
                       std::optional<TemplatesAction>& action) {
  if (!ImGui::BeginPopup("template-rename")) return;
  if (form.name_field) ui::text_field("##template-rename-name", *form.name_field, "Template name", 220);
  // Also guards the dereference below: without a name field `named` is false, the button is
  // disabled and RenameTemplate is not built.
  const bool named = form.name_field && !textutil::trim_ascii(*form.name_field).empty();
  if (ui::add_primary_button_enabled(!editor.preview_mode && !editor.work_running && editor.local && named, "Save name")
          .clicked) {
    action = RenameTemplate{editor.id, *form.name_field};
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

void draw_template_editor_header(const TemplateEditorView& editor, const TemplateEditorForm& form,
                                 std::optional<TemplatesAction>& action) {
  if (ui::add_button_enabled(editor.can_leave, "\u2190 All Templates").clicked) action = LeaveTemplateEditor{};
  ImGui::SameLine();
  // Prefers the form's text, so the heading follows the name while it is being typed in the rename
  // popup.
  const std::string& name = form.name_field ? *form.name_field : editor.name;
  ui::label(name, {.size = 16, .colour = IM_COL32(23, 32, 51, 255), .wrap = false});
  ImGui::SameLine();
  ui::status_pill(editor.local ? "LOCAL" : "CLOUD", editor.local ? ui::Tone::Success : ui::Tone::Neutral);
  ImGui::SameLine();
  if (ui::add_button("Rename").clicked) ImGui::OpenPopup("template-rename");
  draw_rename_popup(editor, form, action);
}

void draw_template_editor_actions(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                                  std::optional<TemplatesAction>& action) {
  const std::string& name = form.name_field ? *form.name_field : editor.name;
  // Right-aligned, right-most first: Delete, Export, Duplicate, Save.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float total =
      button_width("Save") + button_width("Duplicate") + button_width("Export") + button_width("Delete") + 3 * spacing;
  ImGui::SameLine();
  const float start = ImGui::GetWindowContentRegionMax().x - total;
  // Moves right only if there is room. In a narrow window the buttons follow directly after the
  // header rather than being drawn over it.
  if (start > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(start);
  if (ui::add_primary_button_enabled(actions, "Save").clicked) action = SaveTemplate{false};
  ImGui::SameLine();
  if (ui::add_button_enabled(actions && editor.local, "Duplicate").clicked)
    action = DuplicateTemplate{editor.id, duplicate_name(editor.new_template_name, name)};
  ImGui::SameLine();
  if (ui::add_button_enabled(actions && editor.local, "Export").clicked)
    action = ExportTemplate{editor.id, "Template.divuvaruve-template"};
  ImGui::SameLine();
  // Only asks for confirmation; the actual DeleteTemplate comes from draw_template_delete_confirm,
  // shown while `delete_pending` is set.
  if (ui::add(ui::danger_button("Delete"), actions).clicked) action = AskDeleteTemplate{editor.id};
}

void draw_template_editor_bar(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                              std::optional<TemplatesAction>& action) {
  draw_template_editor_header(editor, form, action);
  draw_template_editor_actions(editor, form, actions, action);
}

void draw_template_delete_confirm(const std::string& template_id, bool actions,
                                  std::optional<TemplatesAction>& action) {
  ui::space(8);
  ui::label("Delete this Template from this computer?", {.colour = IM_COL32(185, 28, 28, 255), .wrap = false});
  ImGui::SameLine();
  if (ui::add(ui::danger_button("Confirm delete"), actions).clicked) action = DeleteTemplate{template_id};
  ImGui::SameLine();
  if (ui::add_button("Keep Template").clicked) action = CancelDeleteTemplate{};
}

void draw_template_editor(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                          const std::string& status, std::optional<TemplatesAction>& action) {
  draw_template_editor_bar(editor, form, actions, action);
  if (editor.unsaved_dialog_open) draw_unsaved_changes_dialog(editor, actions, action);
  status_notice(status);
  ui::space(10);
  // The canvas needs both an open session and its view state. If either is missing, a download
  // button takes its place, usable only with the backend online and actions allowed.
  if (form.session && form.canvas) {
    template_editor::draw_canvas_panel(*form.session, editor.editable, *form.canvas);
  } else if (ui::add_button_enabled(editor.backend_online && actions, "Download Template to edit").clicked) {
    action = DownloadTemplate{editor.id};
  }
  ui::space(10);
  if (editor.delete_pending) {
    ui::section_card("Delete Template", std::nullopt,
                     [&] { draw_template_delete_confirm(editor.id, actions, action); });
  }
}

std::optional<TemplatesAction> draw_templates_page(const TemplatesPageView& view, NewTemplateForm& form,
                                                   const TemplateEditorForm& editor_form) {
  std::optional<TemplatesAction> action;
  if (view.heading) {
    if (const auto* row = ui::settings_page_row("templates")) ui::page_heading(row->title, row->description);
  }
  // An open editor replaces the list entirely, so the new-template dialog and the card grid are
  // not drawn behind it.
  if (view.editor) {
    draw_template_editor(*view.editor, editor_form, view.actions, view.status, action);
    return action;
  }
  draw_template_list_header(view, action);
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
  // A click takes precedence over loading a preview. Nothing is lost by that, since `wanted` is
  // worked out again on the next frame.
  if (!action && wanted) action = LoadTemplatePreview{*wanted};
  return action;
}

}  // namespace views::templates_page
