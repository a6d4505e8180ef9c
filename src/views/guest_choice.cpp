/*
 * Draws the guest's Template choice pages in immediate mode: a call draws its view record afresh
 * and returns at most one action for that frame. The two guest pages go through
 * draw_template_grid, which picks a column count, lets column_grid place the cards and turns the
 * clicked index back into the entry's id. The operator's preview takes a separate path, rows of
 * draw_template_card_row inside a scroll area, and returns nothing. Both layout helpers work in
 * absolute screen coordinates and end with a Dummy, so the parent window learns how much room was
 * used.
 */
#include "views/guest_choice.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "templates/template_model.h"
#include "ui/cards.h"
#include "ui/template_card.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"

namespace views::guest_choice {

// Six cards in 800 px give floor(3.33) = 3 columns; two cards in the same width give 2, so they
// widen instead of leaving a column empty. The outer max keeps the result at 1 even for zero
// cards.
int template_grid_columns(std::size_t cards, float width) {
  int by_width = std::clamp(static_cast<int>(std::floor(width / 240.0f)), 1, 4);
  return std::max(1, std::min(static_cast<int>(cards), by_width));
}

std::optional<std::size_t> column_grid(std::size_t count, int columns, ui::DrawSlot<bool(std::size_t, float)> card) {
  columns = std::max(columns, 1);
  float avail = ImGui::GetContentRegionAvail().x;
  float gap = 12;
  // With 1000 px and 3 columns this is (1000 - 24) / 3 = 325.3. The floor of 1 keeps the width
  // positive when the gaps alone exceed the region.
  float col_w = std::max((avail - gap * static_cast<float>(columns - 1)) / static_cast<float>(columns), 1.0f);
  ImVec2 origin = ImGui::GetCursorScreenPos();
  // The next free y of each column. Columns grow independently, so cards of unequal height stack
  // without being aligned into rows.
  std::vector<float> bottoms(static_cast<std::size_t>(columns), origin.y);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < count; ++i) {
    auto c = i % static_cast<std::size_t>(columns);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + static_cast<float>(c) * (col_w + gap), bottoms[c]));
    ImGui::PushID(static_cast<int>(i));
    ui::push_content_width(col_w);
    if (card(i, col_w)) clicked = i;
    ui::pop_content_width();
    ImGui::PopID();
    // The card's height is read from where its callback leaves the cursor, so the callback must
    // end below what it drew. A card that draws nothing adds only the 12 px gap.
    bottoms[c] = ImGui::GetCursorScreenPos().y + 12;
  }
  float bottom = *std::max_element(bottoms.begin(), bottoms.end());
  // The cursor is still under the last card, which need not be in the tallest column. The Dummy
  // submits an item at the new place, so the parent's content size covers the whole grid.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 0));
  return clicked;
}

// The id scopes the fixed "choice-card" button id, so sibling cards need different ids or they
// would share hover and press state.
bool choice_card(const char* id, float width, const platform::Texture* picture, std::string_view name) {
  ImGui::PushID(id);
  ui::FrameLook look;
  look.fill = ui::colour::kWhite;
  look.stroke = std::nullopt;
  look.rounding = 12;
  look.left = look.right = look.top = look.bottom = 10;
  look.width = width;
  ui::begin_frame(look);
  std::optional<ui::TextureRef> tex;
  if (picture && *picture && picture->width() > 0 && picture->height() > 0)
    tex = ui::TextureRef{picture->id(), static_cast<float>(picture->width()), static_cast<float>(picture->height())};
  ui::thumbnail_box(std::max(ImGui::GetContentRegionAvail().x, 1.0f), tex, name);
  ui::Response frame = ui::end_frame();
  // The whole frame answers the pointer.
  ImGuiID bid = ImGui::GetID("choice-card");
  // The card's size is known only after end_frame, so the button is laid over the finished
  // drawing. ItemAdd returns false for a clipped card, which then cannot be pressed.
  ImRect bb(frame.min, frame.max);
  bool hovered = false, held = false, pressed = false;
  if (ImGui::ItemAdd(bb, bid)) pressed = ImGui::ButtonBehavior(bb, bid, &hovered, &held);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopID();
  return pressed;
}

std::optional<TemplateChosen> draw_template_grid(const TemplateGridView& view,
                                                 templates::TemplatePreviewCache& previews) {
  const auto& entries = view.entries;
  if (entries.empty()) {
    ui::message_card("Templates unavailable", "Enable a Template for this mode in Settings.", ui::Tone::Warning);
    return std::nullopt;
  }
  int columns = template_grid_columns(entries.size(), ImGui::GetContentRegionAvail().x);
  auto hit = column_grid(entries.size(), columns, [&](std::size_t i, float) {
    ImVec2 top = ImGui::GetCursorScreenPos();
    bool clicked =
        templates::load_template_preview_texture(previews, entries[i], false, view.root, view.account_id, std::nullopt);
    // Recorded only when the entry has a text id and the loader moved the cursor down, so a card
    // that drew nothing leaves no button in the probe.
    if (const std::string* id = templates::read_text(entries[i], "id"); id && ImGui::GetCursorScreenPos().y > top.y)
      ui::probe::record(ui::probe::Item::Kind::Button, *id, top, ImGui::GetItemRectMax());
    return clicked;
  });
  if (!hit) return std::nullopt;
  const std::string* id = templates::read_text(entries[*hit], "id");
  // A click on an entry without a text id counts as no choice, not as a choice with an empty id.
  if (!id) return std::nullopt;
  return TemplateChosen{*id};
}

std::optional<TemplateChosen> draw_template_choice(const TemplateGridView& view,
                                                   templates::TemplatePreviewCache& previews) {
  guest::centered_title("CHOOSE A TEMPLATE");
  return draw_template_grid(view, previews);
}

std::optional<DeferredTemplateAction> draw_deferred_template_choice(const DeferredTemplateChoiceView& view,
                                                                    templates::TemplatePreviewCache& previews) {
  std::optional<DeferredTemplateAction> action;
  guest::centered_title("CHOOSE A TEMPLATE");
  ui::label(std::to_string(view.photos) + " photo(s) captured");
  if (auto chosen = draw_template_grid(view.grid, previews)) action = std::move(*chosen);
  // Drawn whether or not a card was chosen; should both report in one frame, StartOver replaces
  // the choice.
  if (ui::add_button("Discard and start over").clicked) action = StartOver{};
  return action;
}

// The comparison is exact, so an empty prompt or "End" also gives "Random selection".
std::string_view template_prompt_caption(std::string_view prompt) {
  if (prompt == "end") return "After capture";
  if (prompt == "start") return "Before capture";
  return "Random selection";
}

void draw_template_choice_heading(std::string_view prompt) {
  guest::centered_title("CHOOSE TEMPLATE");
  ui::caption(template_prompt_caption(prompt));
}

void draw_template_card_row(std::span<const TemplatePreviewEntry> entries, int columns) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number. The width is split among the entries present: one entry with `columns` 2
  // takes the full width.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(columns, 0)), entries.size());
  if (n == 0) return;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float gap = 12;
  const float col_w = std::max((avail - gap * static_cast<float>(n - 1)) / static_cast<float>(n), 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  float bottom = origin.y;
  for (std::size_t i = 0; i < n; ++i) {
    const TemplatePreviewEntry& e = entries[i];
    ImGui::SetCursorScreenPos(ImVec2(origin.x + static_cast<float>(i) * (col_w + gap), origin.y));
    ImGui::PushID(static_cast<int>(i));
    // The group makes artwork and name one item, so GetItemRectMax after EndGroup gives the bottom
    // of the whole card.
    ImGui::BeginGroup();
    ui::push_content_width(col_w);
    if (e.texture && *e.texture && e.texture->width() > 0 && e.texture->height() > 0) {
      const float w = static_cast<float>(e.texture->width()), h = static_cast<float>(e.texture->height());
      // The smaller ratio keeps the proportions: 800 × 1200 artwork in a 400 px column scales by
      // min(0.5, 0.267), giving about 213 × 320, indented 93 px. Small artwork is enlarged, since
      // the scale has no cap at 1.
      const float scale = std::min(col_w / w, 320.0f / h);
      const ImVec2 size(w * scale, h * scale);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((col_w - size.x) / 2, 0.0f));
      ImGui::Image(e.texture->id(), size);
    } else {
      ui::centered_label("Artwork unavailable locally", {.size = 13, .colour = ui::colour::kSecondary});
    }
    ui::centered_label(e.name);
    ui::pop_content_width();
    ImGui::EndGroup();
    ImGui::PopID();
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  }
  ImGui::SetCursorScreenPos(ImVec2(origin.x, bottom));
  ImGui::Dummy(ImVec2(std::max(avail, 1.0f), 0));
}

void draw_template_screen_preview(std::span<const TemplatePreviewEntry> entries, std::string_view prompt) {
  draw_template_choice_heading(prompt);
  if (entries.empty()) {
    ui::info_card("No Template selected", "Choose Photo Templates in this tab.");
    return;
  }
  ui::begin_scroll_area(ImGui::GetID("screen-template-cards"));
  for (std::size_t i = 0; i < entries.size(); i += 2) {
    // Each row numbers its cards from 0, so the row's start index keeps ids distinct between rows.
    // Five entries make rows starting at 0, 2 and 4, the last holding one card.
    ImGui::PushID(static_cast<int>(i));
    draw_template_card_row(entries.subspan(i, std::min<std::size_t>(2, entries.size() - i)), 2);
    ImGui::PopID();
    ui::space(12);
  }
  ui::end_scroll_area();
}

}  // namespace views::guest_choice
