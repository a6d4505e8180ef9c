#pragma once
// The Templates page: the gallery of the account's Templates (cloud and local) as preview cards with
// its tool row, and the editor view's frame for the open Template.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "cloud/session.h"

namespace app {

// One frame of the page (the "templates" branch of the central panel).
void draw_templates_page(App& app);

// The grid's column count for an available width: the whole part of (width + 12) / 203, at least 1.
int template_grid_columns(float available_width);
// The Template actions flag: preview mode off and neither template job running.
bool template_actions_enabled(const App& app);
// The session the preview loader may download with: only while signed in and online.
std::optional<session::AccountSession> session_for_previews(const App& app);
// The first entry whose "id" is a text equal to `id`.
const nlohmann::json* find_json_by_id(const std::vector<nlohmann::json>& list, const std::string& id);
// Opens a list entry in the editor view (its name, or its id without a text name).
void open_template_from_entry(App& app, const nlohmann::json& entry);

}  // namespace app
