#pragma once
// The Templates page over App (the page itself is views::templates_page's): the view record from the
// templates and account areas, and the operator's actions carried out (template jobs, the package
// dialogs, the editor view's selection, the card previews' loader).
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/app.h"
#include "cloud/session.h"
#include "views/templates_page.h"

namespace app {

// One frame of the page (the "templates" branch of the central panel).
void draw_templates_page(App& app);
// Carries out what the operator asked for on the page; `list` is the frame's Template list.
void apply_templates_action(App& app, const views::templates_page::TemplatesAction& action,
                            const std::vector<nlohmann::json>& list);

using views::templates_page::template_grid_columns;
// The Template actions flag: preview mode off and neither template job running.
bool template_actions_enabled(const App& app);
// The session the preview loader may download with: only while signed in and online.
std::optional<session::AccountSession> session_for_previews(const App& app);
// The first entry whose "id" is a text equal to `id`.
const nlohmann::json* find_json_by_id(const std::vector<nlohmann::json>& list, const std::string& id);
// The Template's local package for the editor, or nothing when it is missing or unreadable.
std::optional<templates::TemplatePackage> load_template_package_for_editor(const std::filesystem::path& root,
                                                                           const std::string& account_id,
                                                                           const std::string& template_id);
// A session on the package's document with its assets, or nothing when the editor refuses it.
std::optional<template_edit::TemplateEditor> open_template_editor_from_package(const std::string& template_id,
                                                                               templates::TemplatePackage package);
// The save operation for the session: its Template id, a copy of its document and new assets.
WorkSaveLayout template_save_request(const template_edit::TemplateEditor& editor);
// Opens a list entry in the editor view (its name, or its id without a text name).
void open_template_from_entry(App& app, const nlohmann::json& entry);

}  // namespace app
