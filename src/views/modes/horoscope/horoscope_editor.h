#pragma once
// The card text-layout editor: the card picture with the text boxes drawn over it (click to
// select, drag to move, in whole card pixels), the layer list with its order and removal, the
// "Add code layer" list and the selected layer's position and style. Edits the layout in place and
// returns the toolbar's action.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "horoscope/layout_editor.h"
#include "platform/window.h"

namespace views::horoscope_editor {

enum class CardEditorAction { ShowAllCards = 0, ReloadLayout = 1, SaveLayout = 2, PreviewCardText = 3 };

struct CardEditorView {
  const platform::Texture* card_texture = nullptr;
  bool busy = false;    // a layout load or save runs
  bool online = false;  // the back end is reachable and this is not preview mode
  std::string_view reading_language;
  std::string_view status;
};

// The canvas's pure rules, in card pixels: the topmost layer whose box holds the point; a layer
// moved by a drag of (dx, dy) points at scale s, rounded and held on the card (at 0 when the box
// is wider or taller than the card).
std::optional<std::size_t> layer_at(const std::vector<horoscope_card::CardLayer>& layers, ImVec2 card_point);
void drag_layer(horoscope_card::CardLayer& layer, ImVec2 delta, float scale);
// The list rows' requests, applied in order: up (index), down (index), remove (index).
struct LayerRowRequests {
  std::optional<std::size_t> up, down, remove;
};
void apply_layer_row_requests(std::vector<horoscope_card::CardLayer>& layers, std::size_t& selected,
                              const LayerRowRequests& requests);

std::optional<CardEditorAction> draw_shared_card_texts_panel(const CardEditorView& view,
                                                             horoscope_card::SharedCardLayout& editor,
                                                             std::size_t& selected);
std::optional<CardEditorAction> draw_card_editor_toolbar(const CardEditorView& view,
                                                         const horoscope_card::SharedCardLayout& editor);
void draw_card_editor_columns(const CardEditorView& view, horoscope_card::SharedCardLayout& editor,
                              std::size_t& selected);
void draw_card_layout_canvas(const CardEditorView& view, horoscope_card::SharedCardLayout& editor,
                             std::size_t& selected);
void draw_card_layer_row(const horoscope_card::CardLayer& layer, std::size_t index, std::size_t& selected,
                         LayerRowRequests& requests);

}  // namespace views::horoscope_editor
