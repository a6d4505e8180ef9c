#pragma once
// The guest's Template choice before the camera and after the photos, and the card grid that the
// modes' own choice screens (views/modes/<mode>/*_choice.h) draw their cards in. Each page draws its
// view record and returns the guest's tap; the booth applies it to the session.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/window.h"
#include "templates/template_preview.h"
#include "ui/draw_slot.h"

namespace views::guest_choice {

// Columns of a Template grid: min(cards, clamp(floor(width / 240), 1, 4)).
int template_grid_columns(std::size_t cards, float width);
// One choice card (a style on a mode's choice screen): a white frame with the picture box and the name;
// true in the frame of a click.
bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name);
// Cards dealt into `columns` columns over the available width (card i into column i mod columns,
// 12 px after each), each drawn by `card(i, column width)`; the index whose card returned true.
std::optional<std::size_t> column_grid(std::size_t count, int columns, ui::DrawSlot<bool(std::size_t, float)> card);

// ---- Template choice ("CHOOSE A TEMPLATE") ----
// The Template cards: one JSON entry per Template (at least its "id"; "name" when known), and what
// the preview loader needs to make a card's picture.
struct TemplateGridView {
  std::vector<nlohmann::json> entries;
  std::optional<std::filesystem::path> root;  // the Template store, when it is available
  std::optional<std::string> account_id;
};
struct TemplateChosen {
  std::string id;
};
// The cards dealt into columns, each drawn by the kit's Template card over the preview cache
// (which starts the preview loader for a card without a picture); "Templates unavailable" when
// there is none. A card whose entry has no text id takes its place but draws nothing.
std::optional<TemplateChosen> draw_template_grid(const TemplateGridView& view,
                                                 templates::TemplatePreviewCache& previews);
// Before the photos: the title and the grid.
std::optional<TemplateChosen> draw_template_choice(const TemplateGridView& view,
                                                   templates::TemplatePreviewCache& previews);

// After the photos, with the Template still to choose: the photo count, the Templates that fit
// it, and "Discard and start over".
struct DeferredTemplateChoiceView {
  std::size_t photos = 0;
  TemplateGridView grid;
};
struct StartOver {};
using DeferredTemplateAction = std::variant<TemplateChosen, StartOver>;
std::optional<DeferredTemplateAction> draw_deferred_template_choice(const DeferredTemplateChoiceView& view,
                                                                    templates::TemplatePreviewCache& previews);

// ---- The operator's preview of the Template choice (the Screen page's Template tab) ----
// One Template of the preview: its artwork when it is at hand here, and its name.
struct TemplatePreviewEntry {
  const platform::Texture* texture = nullptr;
  std::string name;
};
// When the guest chooses, from the Event's "photoTemplatePrompt": "After capture" ("end"),
// "Before capture" ("start"), "Random selection" (anything else).
std::string_view template_prompt_caption(std::string_view prompt);
// The guest title "CHOOSE TEMPLATE" and that caption.
void draw_template_choice_heading(std::string_view prompt);
// min(columns, entries) equal columns, entry i in column i, centred top-down: its artwork fitted
// within the column's width and 320 px (or "Artwork unavailable locally"), then its name.
void draw_template_card_row(std::span<const TemplatePreviewEntry> entries, int columns);
// The preview's screen: the heading, then the scroll area "screen-template-cards" with the entries
// two per row, or "No Template selected" when there is none.
void draw_template_screen_preview(std::span<const TemplatePreviewEntry> entries, std::string_view prompt);

}  // namespace views::guest_choice
