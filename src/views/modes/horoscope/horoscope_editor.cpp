/*
 * Draws the shared card layout for editing and changes it through the caller's reference, while
 * load, save and preview leave only as a returned action. The panel draws the toolbar and status
 * lines first, then two columns: the canvas, and the layer list with the properties of the
 * selected layer. Both columns share one selection index. It can lie past the end, as with an
 * empty list, so it is checked against the size before it is used as a subscript. List rows only
 * record requests, applied after the row loop, so the vector does not change while it is walked.
 */
#include "views/modes/horoscope/horoscope_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "horoscope/reading_fit.h"
#include "ui/cards.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/modes/horoscope/horoscope_options.h"
#include "views/settings_options.h"

namespace views::horoscope_editor {

namespace so = settings_ui;
using horoscope_card::CardLayer;

namespace {

constexpr float kMaxCanvasWidth = 520;
const ImU32 kCanvasFill = IM_COL32(43, 39, 54, 255);
const ImU32 kSelectedStroke = IM_COL32(255, 255, 0, 255);
const ImU32 kOtherStroke = IM_COL32(173, 216, 230, 255);

// The clamp flag holds typed values to the range as well as dragged ones. ImGui rounds an edited
// value to its display format, so "%.0f" gives whole numbers; a speed of 0.1 slows the drag rather
// than giving tenths.
bool drag_float(const char* label, float& value, float min, float max, float speed = 1.0f) {
  return ImGui::DragFloat(label, &value, speed, min, max, "%.0f", ImGuiSliderFlags_AlwaysClamp);
}

void layer_properties(CardLayer& l) {
  ui::section_separator();
  ui::label("Position and style", {.bold = true});
  ui::label("Name");
  ui::text_field("##layer-name", l.name, "");
  // The limit follows the width: on a card 1200 wide, a box of 1040 can take X from 0 to 160. The
  // floor of 1 keeps the range from being empty or inverted when the box fills the card.
  drag_float("X", l.x, 0, std::max(horoscope_card::kCardWidth - l.width, 1.0f));
  drag_float("Y", l.y, 0, std::max(horoscope_card::kCardHeight - l.height, 1.0f));
  drag_float("Width", l.width, 0, horoscope_card::kCardWidth);
  drag_float("Height", l.height, 0, horoscope_card::kCardHeight);
  drag_float("Rotation", l.rotationDegrees, -360, 360);
  drag_float("Opacity", l.opacity, 0, 100);
  drag_float("Font size", l.fontSize, 1, 200);
  drag_float("Letter spacing", l.letterSpacing, -10, 50, 0.1f);
  drag_float("Line spacing", l.lineSpacing, -10, 100, 0.1f);
  if (ImGui::BeginCombo("Font", l.fontFamily.c_str())) {
    so::card_font_options(l.fontFamily);
    ImGui::EndCombo();
  }
  ui::label("Font color (#RRGGBB)");
  ui::text_field("##font-color", l.fontColor, "#f6ddb0");
  if (ImGui::BeginCombo("Alignment", l.textAlign.c_str())) {
    so::card_text_align_options(l.textAlign);
    ImGui::EndCombo();
  }
  if (l.code == horoscope_card::kReadingCode) {
    // An absent limit means automatic, so the checkbox state is derived anew each frame. Unticking
    // it stores 500, the top of the range below.
    bool automatic = !l.maxCharacters;
    if (ui::checkbox("Automatic character limit", automatic)) {
      if (automatic)
        l.maxCharacters.reset();
      else
        l.maxCharacters = 500;
    }
    if (l.maxCharacters) {
      int chars = int(*l.maxCharacters);
      // The value is clamped while still a signed int, so the conversion to unsigned cannot wrap a
      // negative number.
      if (ImGui::DragInt("Characters", &chars, 1.0f, 1, 500, "%d", ImGuiSliderFlags_AlwaysClamp))
        l.maxCharacters = std::uint32_t(std::clamp(chars, 1, 500));
    }
  }
}

}  // namespace

// Walks from the last layer to the first, because the canvas draws later layers over earlier ones.
// The index is tested before it is decremented, so an empty list skips the loop and the unsigned
// value never wraps inside it. Points on the edges count as inside, and rotation plays no part,
// just as in the outlines the canvas draws.
std::optional<std::size_t> layer_at(const std::vector<CardLayer>& layers, ImVec2 p) {
  for (std::size_t i = layers.size(); i-- > 0;) {
    const CardLayer& l = layers[i];
    if (p.x >= l.x && p.x <= l.x + l.width && p.y >= l.y && p.y <= l.y + l.height) return i;
  }
  return std::nullopt;
}

// Turns a drag in screen points into card pixels: at scale 0.4 a drag of 10 points is 25 pixels,
// so x goes from 80 to 105 if there is room. The negated test also turns away a NaN scale, which
// would otherwise reach the position.
void drag_layer(CardLayer& l, ImVec2 delta, float scale) {
  if (!(scale > 0)) return;
  // A box wider (or taller) than the card has no room to move: it stays at the card's edge.
  const float max_x = std::max(horoscope_card::kCardWidth - l.width, 0.0f);
  const float max_y = std::max(horoscope_card::kCardHeight - l.height, 0.0f);
  l.x = std::clamp(std::round(l.x + delta.x / scale), 0.0f, max_x);
  l.y = std::clamp(std::round(l.y + delta.y / scale), 0.0f, max_y);
}

// Each request is checked against the list as the earlier ones left it. The selection follows a
// moved layer even if another was selected: up on row 2 swaps rows 1 and 2 and selects 1. Up on
// the first row and down on the last do nothing.
void apply_layer_row_requests(std::vector<CardLayer>& layers, std::size_t& selected, const LayerRowRequests& r) {
  if (r.up && *r.up > 0 && *r.up < layers.size()) {
    std::swap(layers[*r.up - 1], layers[*r.up]);
    selected = *r.up - 1;
  }
  if (r.down && *r.down + 1 < layers.size()) {
    std::swap(layers[*r.down], layers[*r.down + 1]);
    selected = *r.down + 1;
  }
  if (r.remove && *r.remove < layers.size()) {
    layers.erase(layers.begin() + std::ptrdiff_t(*r.remove));
    // Holds the index in range: with three layers and the last one selected, removing it gives
    // min(2, 1) = 1. The empty case is separate because size() - 1 would wrap.
    selected = std::min(selected, layers.empty() ? 0 : layers.size() - 1);
  }
}

std::optional<CardEditorAction> draw_card_editor_toolbar(const CardEditorView& view,
                                                         const horoscope_card::SharedCardLayout& editor) {
  std::optional<CardEditorAction> action;
  // Only reload and save depend on this; going back to all cards and previewing the text stay
  // available while offline or busy.
  const bool enabled = view.online && !view.busy;
  if (ui::add_button("All cards").clicked) action = CardEditorAction::ShowAllCards;
  ImGui::SameLine();
  ui::label(fmt::format("Edit Card \u00b7 {} / {}", editor.deckId, editor.cardId), {.bold = true});
  ImGui::SameLine();
  if (ui::add_button_enabled(enabled, "Reload").clicked) action = CardEditorAction::ReloadLayout;
  ImGui::SameLine();
  if (ui::add_primary_button_enabled(enabled, "Save for all devices").clicked) action = CardEditorAction::SaveLayout;
  ImGui::SameLine();
  if (ui::add_button("Preview card text").clicked) action = CardEditorAction::PreviewCardText;
  return action;
}

void draw_card_layout_canvas(const CardEditorView& view, horoscope_card::SharedCardLayout& editor,
                             std::size_t& selected) {
  // The floor of 1 keeps the scale above zero in a column without room, and ImGui does not accept
  // an invisible button of zero size.
  const float w = std::max(std::min(ImGui::GetContentRegionAvail().x, kMaxCanvasWidth), 1.0f);
  // The height matches a 1200 × 1800 card, so the one scale taken from the width serves both axes.
  const ImVec2 size(w, 1.5f * w);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("card-canvas", size);
  // Both states describe the last submitted item, so they are read before another one follows. The
  // zero threshold lets a layer follow the mouse from its first movement.
  const bool activated = ImGui::IsItemActivated();
  const bool dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 end(origin.x + size.x, origin.y + size.y);
  dl->AddRectFilled(origin, end, kCanvasFill, 4);
  if (view.card_texture && *view.card_texture) dl->AddImage(view.card_texture->id(), origin, end);
  const float s = w / horoscope_card::kCardWidth;
  // The press selects before the drag is applied, so a drag moves the layer just hit. A press on
  // bare card keeps the selection, and dragging from there moves that layer. At scale 0.4, a press
  // 100 points right of the origin is card x 250.
  if (activated) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (auto hit = layer_at(editor.layers, ImVec2((m.x - origin.x) / s, (m.y - origin.y) / s))) selected = *hit;
  }
  if (dragging && selected < editor.layers.size()) drag_layer(editor.layers[selected], ImGui::GetIO().MouseDelta, s);
  ImFont* font = ImGui::GetFont();
  for (std::size_t i = 0; i < editor.layers.size(); ++i) {
    const CardLayer& l = editor.layers[i];
    const bool sel = i == selected;
    const ImU32 colour = sel ? kSelectedStroke : kOtherStroke;
    const ImVec2 a(origin.x + l.x * s, origin.y + l.y * s);
    const ImVec2 b(a.x + l.width * s, a.y + l.height * s);
    dl->AddRect(a, b, colour, 0, 0, sel ? 2.0f : 1.0f);
    dl->AddText(font, 12, ImVec2(a.x + 3, a.y + 3), colour, l.code.c_str());
    ui::probe::record(ui::probe::Item::Kind::Text, "box " + l.code, a, b);
  }
  ui::caption("Drag a text box to move it. The saved card uses 1200 \u00d7 1800 pixels.");
}

void draw_card_layer_row(const CardLayer& layer, std::size_t index, std::size_t& selected, LayerRowRequests& requests) {
  ImGui::PushID(int(index));
  const std::string text = fmt::format("{} \u00b7 {}", layer.name, layer.code);
  // Leaves 150 points at the right for the three small buttons on the same line.
  if (ImGui::Selectable(text.c_str(), index == selected, 0, ImVec2(ImGui::GetContentRegionAvail().x - 150, 0)))
    selected = index;
  ui::probe::record(ui::probe::Item::Kind::Text, text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine();
  if (ImGui::SmallButton("\u2191")) requests.up = index;
  ImGui::SameLine();
  if (ImGui::SmallButton("\u2193")) requests.down = index;
  ImGui::SameLine();
  if (ImGui::SmallButton("Remove")) requests.remove = index;
  ImGui::PopID();
}

void draw_card_editor_columns(const CardEditorView& view, horoscope_card::SharedCardLayout& editor,
                              std::size_t& selected) {
  // Keeps these widgets from editing the layout while a load or save runs. The matching end stands
  // outside the table's condition, because it is due even when the table is not drawn.
  ImGui::BeginDisabled(view.busy);
  if (ImGui::BeginTable("card-editor-columns", 2, ImGuiTableFlags_SizingStretchSame)) {
    ImGui::TableNextColumn();
    draw_card_layout_canvas(view, editor, selected);
    ImGui::TableNextColumn();
    ui::label("Text layers", {.bold = true});
    LayerRowRequests requests;
    for (std::size_t i = 0; i < editor.layers.size(); ++i) draw_card_layer_row(editor.layers[i], i, selected, requests);
    apply_layer_row_requests(editor.layers, selected, requests);
    if (ImGui::BeginCombo("Add code layer", "Choose code")) {
      std::string selected_id;
      // The menu appends, so the new layer has the last index and its properties show below in
      // this same frame.
      if (so::card_code_field_menu(editor.layers, selected_id)) selected = editor.layers.size() - 1;
      ImGui::EndCombo();
    }
    if (selected < editor.layers.size()) layer_properties(editor.layers[selected]);
    ImGui::EndTable();
  }
  ImGui::EndDisabled();
}

std::optional<CardEditorAction> draw_shared_card_texts_panel(const CardEditorView& view,
                                                             horoscope_card::SharedCardLayout& editor,
                                                             std::size_t& selected) {
  auto action = draw_card_editor_toolbar(view, editor);
  if (view.busy) settings_ui::draw_loading_spinner();
  if (!view.status.empty()) ui::label(view.status);
  ui::label(fmt::format("Shared layout version: {}", editor.version.empty() ? "new" : editor.version));
  // Worked out each frame from the layers as they stand before the columns are drawn, so an edit
  // shows in the next frame.
  if (auto budget = horoscope_card::reading_character_limit(editor.layers, view.reading_language))
    ui::label(fmt::format("AI reading budget: {} characters \u00b7 {} lines", budget->maxCharacters, budget->maxLines));
  draw_card_editor_columns(view, editor, selected);
  return action;
}

}  // namespace views::horoscope_editor
