/*
 * Paints a fixed-height card over an invisible button and decides when a missing preview starts
 * loading. load_template_preview_texture looks the id up in the cache, picks a picture or
 * placeholder and draws; only then can it start the loader, because the draw is what tells whether
 * the card is visible. Both functions check the entry for a text id first, so malformed JSON
 * yields an empty result rather than an exception.
 */
#include "ui/template_card.h"

#include <algorithm>
#include <cfloat>
#include <nlohmann/json.hpp>

#include <imgui.h>

#include "ui/theme.h"

namespace templates {

TemplateCardResponse draw_template_card(const nlohmann::json& entry, bool selected, const platform::Texture* texture,
                                        std::string_view placeholder) {
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return {};
  const std::string id = entry["id"].get<std::string>();
  // InvisibleButton asserts on a zero size, so a column with no room left still gets a width of 1.
  float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  // The corner is read before the button, which moves the cursor past the card.
  ImVec2 top = ImGui::GetCursorScreenPos();
  // The buttons share the label "card", so the entry's id is what keeps their ImGui identities
  // apart.
  ImGui::PushID(id.c_str());
  bool clicked = ImGui::InvisibleButton("card", ImVec2(width, 220));
  bool hovered = ImGui::IsItemHovered();
  bool visible = ImGui::IsItemVisible();
  ImGui::PopID();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A card scrolled out of view has already taken its layout space and skips the painting.
  if (!visible) return {};

  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImVec2 bottom(top.x + width, top.y + 220);
  ImU32 fill = selected  ? IM_COL32(75, 106, 154, 255)
               : hovered ? IM_COL32(116, 116, 116, 255)
                         : IM_COL32(128, 128, 128, 255);
  draw->AddRectFilled(top, bottom, fill);

  if (texture && *texture) {
    float s = preview_scale(width, texture->width(), texture->height());
    float w = texture->width() * s, h = texture->height() * s;
    ImVec2 a(top.x + (width - w) / 2, top.y + 180 - h);
    draw->AddImage(texture->id(), a, ImVec2(a.x + w, a.y + h));
  } else {
    ImFont* font = ui::font(11);  // the atlas's own size: its glyphs copied as they are
    // A string_view need not end in a null byte, so the end pointer is passed to both measuring
    // and drawing.
    ImVec2 size = font->CalcTextSizeA(11, FLT_MAX, 0, placeholder.data(), placeholder.data() + placeholder.size());
    draw->AddText(font, 11, ImVec2(top.x + (width - size.x) / 2, top.y + 104 - size.y / 2), IM_COL32_WHITE,
                  placeholder.data(), placeholder.data() + placeholder.size());
  }

  std::string name = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>() : id;
  float wrap = std::max(width - 12, 1.0f);
  ImFont* font = ui::font(11);
  ImVec2 size = font->CalcTextSizeA(11, FLT_MAX, wrap, name.c_str(), name.c_str() + name.size());
  draw->AddText(font, 11, ImVec2(top.x + (width - size.x) / 2, top.y + 200), IM_COL32(255, 255, 255, 255), name.c_str(),
                name.c_str() + name.size(), wrap);

  if (selected) {
    draw->AddRect(ImVec2(top.x + 2, top.y + 2), ImVec2(bottom.x - 2, bottom.y - 2), IM_COL32(37, 99, 235, 255), 6, 0,
                  2);
  }
  return {clicked, true};
}

bool load_template_preview_texture(TemplatePreviewCache& cache, const nlohmann::json& entry, bool selected,
                                   const std::optional<std::filesystem::path>& root,
                                   const std::optional<std::string>& account_id,
                                   const std::optional<session::AccountSession>& session) {
  if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) return false;
  const std::string id = entry["id"].get<std::string>();
  auto it = cache.entries.find(id);
  const platform::Texture* tex = it == cache.entries.end() ? nullptr : std::get_if<platform::Texture>(&it->second);
  const std::string_view placeholder =
      preview_placeholder_text(cache, id, account_id.has_value() || session.has_value());
  const TemplateCardResponse card = draw_template_card(entry, selected, tex, placeholder);
  // An entry that holds something other than a texture still counts as present, so it shows its
  // placeholder and is not requested again here. While a loader is held, other new cards wait for
  // a later frame.
  if (card.visible && !cache.loader && it == cache.entries.end()) {
    start_template_preview_loader(cache, id, root, account_id, session);
  }
  return card.clicked;
}

}  // namespace templates
