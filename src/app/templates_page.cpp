/*
 * Draws the Templates page, either as a gallery of cards or as the editor of the selected
 * Template, and carries out the one action a draw may hand back. Each draw builds a fresh view
 * from `app.templates`, the merged Template list and the local store, passes it to the view layer
 * and applies the returned action only afterwards. Slow work goes to the two job slots through
 * `start_cloud_templates` and `start_template_work`, while selection, dialog and editor flags
 * change at once. The editing session lives in `area.editor` across frames, and the functions here
 * decide when it is opened, kept or dropped.
 */
#include "app/templates_page.h"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "app/jobs_templates.h"
#include "core/core.h"
#include "platform/env.h"
#include "platform/window.h"
#include "templates/template_preview.h"
#include "templates/template_sync.h"

namespace app {

namespace {

using Json = nlohmann::json;
namespace vt = views::templates_page;

// Returns a pointer into `entry`, valid only while that entry is unchanged. A missing key and a
// value of another type both give null, so an entry whose id is the number 7 never matches the id
// "7".
const std::string* text_of(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return (it != entry.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

// The open Template's frame: local when its document is in the store.
vt::TemplateEditorView editor_view(App& app, const std::vector<Json>& list,
                                   const std::optional<std::filesystem::path>& root) {
  const auto& area = app.templates;
  vt::TemplateEditorView editor;
  editor.id = area.selected_template_id;
  editor.name = area.selected_template_name;
  if (root && app.account.account_id) {
    auto doc = template_sync::load_template_json(*root, *app.account.account_id, area.selected_template_id);
    // Two layers are checked: the read itself must succeed, and it must have found a document.
    // Either failing leaves the Template marked as not local.
    editor.local = doc && doc->has_value();
  }
  editor.can_leave = !template_job_running(app);
  editor.backend_online = app.account.backend_online;
  // Points into `list`, so the caller must keep that list alive until the view has been drawn.
  if (editor.local) editor.entry = find_json_by_id(list, area.selected_template_id);
  editor.delete_pending = area.pending_delete_id == area.selected_template_id;
  editor.preview_mode = app.shell.preview_mode;
  editor.work_running = area.template_work_rx.has_value();
  editor.unsaved_dialog_open = area.unsaved_dialog_open;
  editor.new_template_name = area.new_template.name;
  return editor;
}

// The gallery's cards with their previews as the cache has them.
std::vector<vt::TemplateCardView> card_views(const App& app, const std::vector<Json>& visible) {
  const auto& cache = app.templates.previews;
  const bool can_load = app.account.account_id.has_value() || session_for_previews(app).has_value();
  std::vector<vt::TemplateCardView> cards;
  cards.reserve(visible.size());
  for (const Json& entry : visible) {
    vt::TemplateCardView card;
    // The card borrows its entry from `visible` and its texture from the cache, so neither may
    // change before the cards are drawn.
    card.entry = &entry;
    if (const std::string* id = text_of(entry, "id")) {
      auto it = cache.entries.find(*id);
      card.selected = *id == app.templates.selected_template_id;
      // A cache entry can hold something other than a texture. `get_if` then gives null, and the
      // card has its placeholder text to show instead.
      card.texture = it == cache.entries.end() ? nullptr : std::get_if<platform::Texture>(&it->second);
      card.placeholder = templates::preview_placeholder_text(cache, *id, can_load);
      // Wanted only while the cache has no entry at all. An entry without a texture also ends the
      // requests, so the card does not ask again on every frame.
      card.preview_wanted = it == cache.entries.end();
    }
    cards.push_back(card);
  }
  return cards;
}

// Opens the session on the selected Template when none is open for it: from the local package,
// or, in preview mode, from its list entry without assets.
void ensure_editor(App& app, const std::vector<Json>& list, const std::optional<std::filesystem::path>& root) {
  auto& area = app.templates;
  // Runs on every draw of the editor, so a session already open for this Template must be kept:
  // opening it again would lose the edits made so far.
  if (area.editor && area.editor->template_id == area.selected_template_id) return;
  area.editor.reset();
  if (root && app.account.account_id) {
    if (auto pkg = load_template_package_for_editor(*root, *app.account.account_id, area.selected_template_id))
      area.editor = open_template_editor_from_package(area.selected_template_id, std::move(*pkg));
  }
  // If neither source yields a session, `area.editor` stays empty, the form gets a null editor,
  // and the next draw tries again.
  if (!area.editor && app.shell.preview_mode) {
    if (const Json* entry = find_json_by_id(list, area.selected_template_id))
      area.editor = template_edit::TemplateEditor::open(area.selected_template_id, *entry);
  }
}

}  // namespace

// Turns a failed load into an empty result. The error is not passed on, so callers can only tell
// that there is no package.
std::optional<templates::TemplatePackage> load_template_package_for_editor(const std::filesystem::path& root,
                                                                           const std::string& account_id,
                                                                           const std::string& template_id) {
  auto pkg = template_sync::load_template_package(root, account_id, template_id);
  if (!pkg) return std::nullopt;
  return std::move(*pkg);
}

// Takes the package by value because its document and assets are moved into the session. Assets
// are attached only once the document has opened; otherwise the result is empty.
std::optional<template_edit::TemplateEditor> open_template_editor_from_package(const std::string& template_id,
                                                                               templates::TemplatePackage package) {
  auto editor = template_edit::TemplateEditor::open(template_id, std::move(package.document));
  if (editor) editor->attach_assets(std::move(package.assets));
  return editor;
}

// Copies out of the session instead of moving, so the editor keeps its document and new assets
// while the job works on its own.
WorkSaveLayout template_save_request(const template_edit::TemplateEditor& editor) {
  return WorkSaveLayout{editor.template_id, editor.document, editor.new_assets};
}

bool template_actions_enabled(const App& app) { return !app.shell.preview_mode && !template_job_running(app); }

// Needs a client, a reachable backend and an account id together. A missing account name does not
// prevent a session and is passed as empty text.
std::optional<session::AccountSession> session_for_previews(const App& app) {
  if (!app.account.client || !app.account.backend_online || !app.account.account_id) return std::nullopt;
  return api::session_from_client(*app.account.client, *app.account.account_id, app.account.account_name.value_or(""));
}

// With duplicate ids the first entry wins. The result points into `list` and must not outlive it.
const nlohmann::json* find_json_by_id(const std::vector<nlohmann::json>& list, const std::string& id) {
  for (const auto& e : list)
    if (const std::string* v = text_of(e, "id"); v && *v == id) return &e;
  return nullptr;
}

// An entry without a text id changes nothing. The old session is dropped even when the same
// Template is opened again, so the next draw loads it afresh, and a missing name falls back to the
// id.
void open_template_from_entry(App& app, const nlohmann::json& entry) {
  const std::string* id = text_of(entry, "id");
  if (!id) return;
  const std::string* name = text_of(entry, "name");
  app.templates.selected_template_id = *id;
  app.templates.selected_template_name = name ? *name : *id;
  app.templates.editor.reset();
  app.templates.template_editor_open = true;
}

// `list` must be the one the page was drawn from, since an opened Template is looked up there by
// id. An id no longer in it is ignored.
void apply_templates_action(App& app, const vt::TemplatesAction& action, const std::vector<nlohmann::json>& list) {
  auto& area = app.templates;
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, vt::RefreshCloudTemplates>) {
          start_cloud_templates(app, CloudRefresh{});
        } else if constexpr (std::is_same_v<A, vt::UploadPendingTemplates>) {
          start_cloud_templates(app, CloudUploadPending{});
        } else if constexpr (std::is_same_v<A, vt::SyncCloudTemplates>) {
          start_cloud_templates(app, CloudSyncAll{});
        } else if constexpr (std::is_same_v<A, vt::OpenNewTemplateDialog>) {
          // Only the name is cleared; the other form fields keep what was last entered.
          area.new_template.name.clear();
          area.new_template_dialog_open = true;
        } else if constexpr (std::is_same_v<A, vt::CloseNewTemplateDialog>) {
          area.new_template_dialog_open = false;
        } else if constexpr (std::is_same_v<A, vt::CreateBlankTemplate>) {
          start_template_work(app, WorkCreateBlank{act.name, act.width, act.height});
          area.new_template_dialog_open = false;
        } else if constexpr (std::is_same_v<A, vt::ImportTemplate>) {
          if (auto chosen = core::pick_template_package_file()) start_template_work(app, WorkImport{*chosen});
        } else if constexpr (std::is_same_v<A, vt::OpenTemplate>) {
          if (const Json* entry = find_json_by_id(list, act.template_id)) open_template_from_entry(app, *entry);
        } else if constexpr (std::is_same_v<A, vt::LoadTemplatePreview>) {
          // One loader runs at a time. A request turned away here is not queued, but its card
          // still has no cache entry and so asks again on a later draw.
          if (!area.previews.loader && !area.previews.entries.contains(act.template_id)) {
            // Without a templates root the loader still starts, with an empty root and whatever
            // session is available.
            std::optional<std::filesystem::path> root;
            if (auto r = template_sync::templates_root()) root = *r;
            templates::start_template_preview_loader(area.previews, act.template_id, root, app.account.account_id,
                                                     session_for_previews(app));
          }
        } else if constexpr (std::is_same_v<A, vt::LeaveTemplateEditor>) {
          // Unsaved changes keep the editor open and only raise the dialog. Leaving then takes a
          // second action, either a save with `leave_after` or a discard.
          if (area.editor && template_edit::has_unsaved_changes(*area.editor)) {
            area.unsaved_dialog_open = true;
          } else {
            area.template_editor_open = false;
          }
        } else if constexpr (std::is_same_v<A, vt::RenameTemplate>) {
          start_template_work(app, WorkRename{act.template_id, act.name});
        } else if constexpr (std::is_same_v<A, vt::DuplicateTemplate>) {
          start_template_work(app, WorkDuplicate{act.template_id, act.name});
        } else if constexpr (std::is_same_v<A, vt::SaveTemplate>) {
          area.unsaved_dialog_open = false;
          if (act.leave_after) area.leave_after_save = true;
          if (area.editor) {
            start_template_work(app, template_save_request(*area.editor));
          }
          // If no job is running after the start call, no save is under way to wait for, so the
          // flag must not stay set for a later, unrelated job.
          if (!template_job_running(app)) area.leave_after_save = false;
        } else if constexpr (std::is_same_v<A, vt::DiscardTemplateChanges>) {
          area.unsaved_dialog_open = false;
          area.editor.reset();
          // The view's textures outlive a session, so dropping the editor alone would keep images
          // of the discarded edits.
          area.editor_view.textures.clear();
          area.template_editor_open = false;
        } else if constexpr (std::is_same_v<A, vt::CloseUnsavedDialog>) {
          area.unsaved_dialog_open = false;
        } else if constexpr (std::is_same_v<A, vt::ExportTemplate>) {
          if (auto chosen = core::save_template_package_dialog())
            start_template_work(app, WorkExport{act.template_id, *chosen});
        } else if constexpr (std::is_same_v<A, vt::AskDeleteTemplate>) {
          area.pending_delete_id = act.template_id;
        } else if constexpr (std::is_same_v<A, vt::CancelDeleteTemplate>) {
          area.pending_delete_id.clear();
        } else if constexpr (std::is_same_v<A, vt::DeleteTemplate>) {
          start_template_work(app, WorkDelete{act.template_id});
          // The page returns to the gallery at once, without waiting for the delete job to finish.
          area.pending_delete_id.clear();
          area.template_editor_open = false;
        } else if constexpr (std::is_same_v<A, vt::DownloadTemplate>) {
          start_cloud_templates(app, CloudDownload{{act.template_id}});
        }
      },
      action);
}

void draw_templates_page(App& app) {
  auto& area = app.templates;
  const bool heading = !area.template_editor_open;
  // Loads the cloud list automatically until a job has been started. Signing out replaces the
  // whole area, which clears the flag, so the load runs again for the next account.
  if (!app.shell.preview_mode && !area.cloud_templates_started && app.account.backend_online &&
      app.account.client.has_value() && !template_job_running(app)) {
    start_cloud_templates(app, CloudRefresh{});
  }
  std::optional<std::filesystem::path> root;
  if (auto r = template_sync::templates_root()) root = *r;
  const std::vector<Json> list = merge_template_dimensions(app);

  // Opens the first Template at most once, so leaving the editor does not lead straight back into
  // it. The id is checked beforehand because opening an entry without one would do nothing yet use
  // up the flag.
  if (app.shell.preview_mode && !area.template_editor_open && !app.shell.preview_template_opened &&
      platform::env("DIVUVARUVE_PREVIEW_TEMPLATE") && !list.empty() && text_of(list.front(), "id")) {
    app.shell.preview_template_opened = true;
    open_template_from_entry(app, list.front());
  }

  vt::TemplatesPageView view{.heading = heading, .actions = template_actions_enabled(app), .status = app.shell.status};
  // Declared outside the branch because `view.cards` points into it until the draw call is done.
  std::vector<Json> visible;
  vt::TemplateEditorForm editor_form;
  if (area.template_editor_open && !area.selected_template_id.empty()) {
    // Must come before `editor_form` is filled, which takes a pointer to the session opened here.
    ensure_editor(app, list, root);
    view.editor = editor_view(app, list, root);
    view.editor->editable = !template_job_running(app);
    editor_form = {area.editor ? &*area.editor : nullptr, &area.editor_view, &area.selected_template_name};
  } else {
    view.cloud_enabled = app.account.backend_online && view.actions && app.account.client.has_value();
    view.new_dialog_open = area.new_template_dialog_open;
    visible = skip_deleted_templates(list);
    view.loading = area.cloud_templates_rx.has_value();
    // Polled before the cards are built, so a preview that has just finished appears in this same
    // frame.
    templates::poll_template_preview_loader(area.previews);
    view.cards = card_views(app, visible);
  }
  const auto action = vt::draw_templates_page(view, area.new_template, editor_form);
  if (!action) return;
  // Applied only after drawing, since an action may reset the editor that `editor_form` points to.
  apply_templates_action(app, *action, view.editor ? list : visible);
  platform::wake_gui();  // the next frame shows the outcome
}

}  // namespace app
