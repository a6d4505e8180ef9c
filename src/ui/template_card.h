#pragma once
// A Template card of the operator's and the guests' Template lists: the preview picture from the
// cache of template previews (or its placeholder text), the name, and the selection frame.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "cloud/session.h"
#include "templates/template_preview.h"

namespace templates {

// What one drawn card reports: a click, and whether it was on screen.
struct TemplateCardResponse {
  bool clicked = false;
  bool visible = false;
};
// Draws one Template card (220 points high, full width): the picture of `texture` when it holds
// one, else `placeholder` in its place, the name (the id without a text name) and the selection
// frame. An entry without a text "id" draws nothing.
TemplateCardResponse draw_template_card(const nlohmann::json& entry, bool selected, const platform::Texture* texture,
                                        std::string_view placeholder);

// Draws one Template card (220 points high, full width) and reports a click. Starts the loader
// for a visible card whose id has no entry while none runs.
bool load_template_preview_texture(TemplatePreviewCache& cache, const nlohmann::json& entry, bool selected,
                                   const std::optional<std::filesystem::path>& root,
                                   const std::optional<std::string>& account_id,
                                   const std::optional<session::AccountSession>& session);

}  // namespace templates
