#pragma once
// The Horoscope pages' option lists and rows: the decks and reading languages, the card back rows
// and the page's view switch, the card layout's code layers, fonts and alignments. They draw like
// the other option lists (views/settings_options.h) and are reported to the kit's probe with them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "horoscope/card_layers.h"
#include "ui/draw_slot.h"
#include "views/settings_options.h"

namespace settings_ui {

struct DeckChoice {
  std::string id;
  std::string name;
  bool enabled = false;
};
// "random" first, then the enabled decks in catalog order.
std::vector<Option<std::string>> horoscope_deck_rows(std::span<const DeckChoice> catalog);
bool horoscope_deck_options(std::span<const DeckChoice> catalog, std::string& field, bool& changed);
std::span<const Option<std::string_view>> reading_language_option_table();
bool reading_language_options(std::string& field, bool& changed);

// The row label of a card back: a mark, a tick in blue for the selected back, else a ring in grey (13
// points), then the back's name (14 points), dark while the row answers clicks, else grey.
void card_back_row_label(std::string_view name, bool selected, bool responsive);
// The frame of one card back row around `body` (usually its label): a 1-point stroke, blue for the
// selected back, no fill, inner margins 13 × 9, corner radius 10. A responsive row answers clicks
// over its whole frame: true in the frame it was clicked.
bool card_back_row_frame(std::string_view back_id, bool selected, bool responsive, ui::DrawSlot<void()> body);
// The page's view switch: "Cards" (0) and "Card backs" (1) bound to `view`, then the page's catalog
// refresh control in a child area of its own. True when a row changed the view.
bool horoscope_view_switch(std::uint8_t& view, ui::DrawSlot<void()> refresh_control);

// A layer of the Horoscope card layout (the card's own record, in card pixels).
using CardLayer = horoscope_card::CardLayer;
inline constexpr std::size_t kMaxCardLayers = 20;
// The layer an entry appends (a fresh id each call).
CardLayer new_card_code_layer(std::string_view token, std::string_view label);
// Appends the layer of `token` unless the layout already holds 20 layers, and selects it; true
// when a layer was added.
bool add_card_code_layer(std::vector<CardLayer>& layers, std::string& selected_id, std::string_view token);
// The menu rows; true when a click added a layer.
bool card_code_field_menu(std::vector<CardLayer>& layers, std::string& selected_id);
std::span<const std::string_view> card_font_choices();
bool card_font_options(std::string& field);
bool card_text_align_options(std::string& field);

}  // namespace settings_ui
