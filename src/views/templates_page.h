#pragma once
// The Templates page: the gallery of the account's Templates (cloud and local) as preview cards with
// its tool row and the new-Template dialog, and the editor view's frame for the open Template. The
// page reads a view record and returns what the operator asked for; the application starts the
// template jobs, shows the file dialogs and loads the card previews.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/window.h"
#include "ui/cards.h"
#include "views/template_editor.h"

namespace views::templates_page {

// One card of the gallery.
struct TemplateCardView {
  const nlohmann::json* entry = nullptr;  // the list entry: its "id" and "name"
  bool selected = false;
  const platform::Texture* texture = nullptr;  // the preview picture; none while it loads or when it failed
  std::string_view placeholder;                // shown in place of a missing picture
  bool preview_wanted = false;                 // the cache has nothing for it yet
};

// The editor view's frame for the open Template.
struct TemplateEditorView {
  std::string id, name;
  bool local = false;     // its document is in the local store (else it is a Cloud Template)
  bool can_leave = true;  // no template job runs
  bool backend_online = false;
  const nlohmann::json* entry = nullptr;  // its entry in the list, for the size row of a local Template
  bool delete_pending = false;            // the delete confirmation is open
  bool editable = false;                  // the session's tools may change it (no template job runs)
  bool preview_mode = false;
  bool work_running = false;  // the template work job runs (Rename checks only this one)
  bool unsaved_dialog_open = false;
  std::string_view new_template_name;  // the New Template dialog's name, for Duplicate
};

// What the editor view edits in place: the open session (none: the Template is not on this
// computer or the editor refused it), its canvas memory, and the heading's name that the Rename
// popup edits (none: the name is only shown).
struct TemplateEditorForm {
  template_edit::TemplateEditor* session = nullptr;
  template_editor::EditorViewState* canvas = nullptr;
  std::string* name_field = nullptr;
};

struct TemplatesPageView {
  bool heading = true;        // the page heading over the gallery
  bool actions = false;       // Template actions are allowed (not in preview mode, no template job running)
  const std::string& status;  // the main status line
  std::optional<TemplateEditorView> editor;  // set: the editor view instead of the gallery
  // The gallery.
  bool cloud_enabled = false;  // the Cloud menu (online, actions allowed, a client)
  bool new_dialog_open = false;
  bool loading = false;                 // the cloud templates job runs (an empty gallery says "Loading…")
  std::vector<TemplateCardView> cards;  // the visible list: neither deleted nor merged
};

// The new-Template dialog's fields, edited in place.
struct NewTemplateForm {
  std::string name;
  std::uint32_t width = 1200, height = 1800;
};

struct RefreshCloudTemplates {};
struct UploadPendingTemplates {};
struct SyncCloudTemplates {};
struct OpenNewTemplateDialog {};
struct CloseNewTemplateDialog {};
struct CreateBlankTemplate {  // the dialog closes too
  std::string name;
  std::uint32_t width = 0, height = 0;
};
struct ImportTemplate {};  // the open dialog for a package, then the import
struct OpenTemplate {
  std::string template_id;
};
struct LoadTemplatePreview {  // the first visible card the cache has nothing for
  std::string template_id;
};
struct LeaveTemplateEditor {};
struct ExportTemplate {  // the save dialog for a package, then the export
  std::string template_id, suggested_name;
};
struct AskDeleteTemplate {
  std::string template_id;
};
struct CancelDeleteTemplate {};
struct DeleteTemplate {
  std::string template_id;
};
struct DownloadTemplate {
  std::string template_id;
};
struct RenameTemplate {
  std::string template_id, name;
};
struct DuplicateTemplate {
  std::string template_id, name;
};
struct SaveTemplate {  // the session's document and new assets, stored by the template work job
  bool leave_after = false;
};
struct DiscardTemplateChanges {};
struct CloseUnsavedDialog {};
using TemplatesAction =
    std::variant<RefreshCloudTemplates, UploadPendingTemplates, SyncCloudTemplates, OpenNewTemplateDialog,
                 CloseNewTemplateDialog, CreateBlankTemplate, ImportTemplate, OpenTemplate, LoadTemplatePreview,
                 LeaveTemplateEditor, ExportTemplate, AskDeleteTemplate, CancelDeleteTemplate, DeleteTemplate,
                 DownloadTemplate, RenameTemplate, DuplicateTemplate, SaveTemplate, DiscardTemplateChanges,
                 CloseUnsavedDialog>;

// One frame of the page. An operator's action comes first; without one, a visible card without a
// preview asks for its loader.
std::optional<TemplatesAction> draw_templates_page(const TemplatesPageView& view, NewTemplateForm& form,
                                                   const TemplateEditorForm& editor_form = {});
// The gallery's tool row: "Cloud" with its menu, then "New" and "Import" (the gallery's actions).
void draw_template_list_header(const TemplatesPageView& view, std::optional<TemplatesAction>& action);
void draw_template_gallery_actions(bool actions, std::optional<TemplatesAction>& action);
// The body of the header's "Cloud" popup ("template-cloud-menu"): its three requests.
void draw_cloud_menu(std::optional<TemplatesAction>& action);
// The body of the "Delete Template" card: the question, "Confirm delete" and "Keep Template".
void draw_template_delete_confirm(const std::string& template_id, bool actions, std::optional<TemplatesAction>& action);
void draw_new_template_dialog(const TemplatesPageView& view, NewTemplateForm& form,
                              std::optional<TemplatesAction>& action);
// The cards in rows of template_grid_columns; `wanted` is the first visible card without a preview.
void draw_template_grid(const std::vector<TemplateCardView>& cards, std::optional<TemplatesAction>& action,
                        std::optional<std::string>& wanted);
// The editor's tool row: its left part (back to the gallery, the name with Rename, the LOCAL/CLOUD
// pill) and the right-hand buttons (Save, Duplicate, Export, Delete).
void draw_template_editor_bar(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                              std::optional<TemplatesAction>& action);
// The body of the header's "Rename" popup ("template-rename"): the name field and "Save name".
void draw_rename_popup(const TemplateEditorView& editor, const TemplateEditorForm& form,
                       std::optional<TemplatesAction>& action);
void draw_template_editor_header(const TemplateEditorView& editor, const TemplateEditorForm& form,
                                 std::optional<TemplatesAction>& action);
void draw_template_editor_actions(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                                  std::optional<TemplatesAction>& action);
void draw_template_editor(const TemplateEditorView& editor, const TemplateEditorForm& form, bool actions,
                          const std::string& status, std::optional<TemplatesAction>& action);
void draw_unsaved_changes_dialog(const TemplateEditorView& editor, bool actions,
                                 std::optional<TemplatesAction>& action);
// The copy's name for Duplicate: the New Template name when it is not blank, else "{name} Copy".
std::string duplicate_name(std::string_view new_template_name, std::string_view template_name);

// The grid's column count for an available width: the whole part of (width + 12) / 203, at least 1.
int template_grid_columns(float available_width);
// The status line's tone: Danger for "Could not …" and texts with "failed", Accent otherwise.
ui::Tone template_status_tone(std::string_view status);

}  // namespace views::templates_page
