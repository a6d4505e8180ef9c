/*
 * Draws the Horoscope settings page anew in each frame and hands back at most one action for the
 * caller to carry out. Deck, language and birth-date edits go straight into the caller's settings,
 * and a change there is reported as SaveHoroscopeSettings. The same optional action passes through
 * the drawing functions; apart from the refresh button, which is drawn first, each one fills it
 * while it is still empty, so the first request in a frame wins. The card backs view leaves early
 * and needs no catalog, while the deck sections do.
 */
#include "views/modes/horoscope/horoscope_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/cards.h"
#include "ui/pages.h"
#include "ui/widgets.h"
#include "views/bill_page.h"
#include "views/modes/horoscope/horoscope_options.h"
#include "views/settings_options.h"

namespace views::horoscope_editor {

namespace so = settings_ui;
using Code = HoroscopePageAction::Code;

namespace {

// Copies the catalog's decks into the option list's own type, in catalog order and with disabled
// decks included; the option list does the filtering.
std::vector<so::DeckChoice> deck_choices(const horoscope::HoroscopeCatalog& catalog) {
  std::vector<so::DeckChoice> out;
  out.reserve(catalog.decks.size());
  for (const auto& d : catalog.decks) out.push_back({d.id, d.nameTh, d.enabled});
  return out;
}

// The result points into the catalog's own vector, so it holds while that catalog is unchanged. An
// unknown id gives null, which callers must check.
const horoscope::Deck* find_deck(const horoscope::HoroscopeCatalog& catalog, std::string_view id) {
  for (const auto& d : catalog.decks)
    if (d.id == id) return &d;
  return nullptr;
}

std::string language_closed_text(std::string_view language) {
  return so::value_label_closed_text(so::reading_language_option_table(), language);
}

}  // namespace

std::string deck_closed_text(const horoscope::HoroscopeCatalog& catalog, std::string_view deck_id) {
  // "random" is tested before the catalog lookup because it is a setting value and not a deck. An
  // empty or unknown id falls through to the prompt.
  if (deck_id == "random") return "Random \u2014 all enabled decks";
  if (const auto* d = find_deck(catalog, deck_id)) return d->nameTh;
  return "Select a deck";
}

std::string edit_card_label(std::size_t number, const horoscope::Card& card) {
  return fmt::format("Edit card {} \u00b7 {} \u00b7 {}", number, card.nameTh, card.character);
}

bool draw_refresh_catalog_button(bool enabled) {
  return ui::add_button_enabled(enabled, "Refresh Horoscope catalog").clicked;
}

void draw_horoscope_reading_section(const horoscope::HoroscopeCatalog& catalog, horoscope::HoroscopeSettings& settings,
                                    std::optional<HoroscopePageAction>& action) {
  const std::string caption = fmt::format("{} deck(s) available", catalog.decks.size());
  ui::section_card("Reading deck", caption, [&] {
    ui::space(8);
    bool changed = false;
    const auto decks = deck_choices(catalog);
    ui::label("Card deck");
    const std::string deck_text = deck_closed_text(catalog, settings.deckId);
    // The closed text was built before the list opens, so a deck picked in this frame shows its
    // name there from the next frame.
    if (ImGui::BeginCombo("##card-deck", deck_text.c_str())) {
      so::horoscope_deck_options(decks, settings.deckId, changed);
      ImGui::EndCombo();
    }
    ui::probe::record(ui::probe::Item::Kind::Text, "Card deck: " + deck_text, ImGui::GetItemRectMin(),
                      ImGui::GetItemRectMax());
    ui::label("AI reading language");
    const std::string lang_text = language_closed_text(settings.readingLanguage);
    if (ImGui::BeginCombo("##reading-language", lang_text.c_str())) {
      so::reading_language_options(settings.readingLanguage, changed);
      ImGui::EndCombo();
    }
    if (ui::checkbox("Ask guests for date of birth", settings.birthDateEnabled)) changed = true;
    // One flag gathers both lists and the checkbox, so edits in one frame give one save request.
    // The settings already hold the edit even if an earlier action keeps its place.
    if (changed && !action) action = HoroscopePageAction{Code::SaveHoroscopeSettings};
  });
}

void draw_shared_layout_note() { ui::caption("Edit each card's shared text layout for all devices on this account."); }

void draw_card_edit_buttons(const horoscope::Deck& deck, bool enabled, std::optional<HoroscopePageAction>& action) {
  // The area grows with the deck, one button height plus 2 points per card and 2 points over,
  // until 300, where it starts to scroll.
  ui::begin_scroll_area(ImGui::GetID("horoscope-card-buttons"),
                        std::min(300.0f, 2.0f + float(deck.cards.size()) * (ui::Button{}.min_size.y + 2.0f)));
  for (std::size_t i = 0; i < deck.cards.size(); ++i) {
    ImGui::PushID(int(i));
    if (i) ui::space(2);
    if (ui::add(ui::button_owned(edit_card_label(i + 1, deck.cards[i])), enabled).clicked && !action)
      action = HoroscopePageAction{.code = Code::EditCard, .deck_id = deck.id, .card_id = deck.cards[i].id};
    ImGui::PopID();
  }
  ui::end_scroll_area();
}

bool draw_card_back_row(const horoscope::CardBack& back, bool selected, bool responsive) {
  return so::card_back_row_frame(back.id, selected, responsive,
                                 [&] { so::card_back_row_label(back.nameTh, selected, responsive); });
}

void draw_card_backs_list(const HoroscopePageView& view, std::optional<HoroscopePageAction>& action) {
  if (!view.backs || view.backs->empty()) {
    ui::info_card("No card backs loaded", "");
    return;
  }
  ui::section_card("Card backs", std::nullopt, [&] {
    ui::space(8);
    const bool responsive = view.online && !view.busy;
    for (std::size_t i = 0; i < view.backs->size(); ++i) {
      const auto& back = (*view.backs)[i];
      if (i) ui::space(4);
      // Rows get their ImGui ids from their position, so backs with equal names stay apart.
      ImGui::PushID(int(i));
      if (draw_card_back_row(back, back.id == view.selected_back_id, responsive) && !action)
        action = HoroscopePageAction{.code = Code::SelectCardBack, .back_id = back.id};
      ImGui::PopID();
    }
  });
}

std::optional<HoroscopePageAction> draw_horoscope_page(const HoroscopePageView& view,
                                                       horoscope::HoroscopeSettings& settings,
                                                       std::uint8_t& page_view) {
  std::optional<HoroscopePageAction> action;
  const bool enabled = view.online && !view.busy;
  ui::settings_page_heading("horoscope");
  so::horoscope_view_switch(page_view, [&] {
    if (draw_refresh_catalog_button(enabled)) action = HoroscopePageAction{Code::RefreshCatalog};
  });
  if (view.catalog) {
    // The checkbox works on a copy because the catalog is read-only here. The tick follows the
    // catalog again in the next frame, so it stays changed once the caller has updated the
    // catalog.
    bool shared = view.catalog->globalEnabled;
    ImGui::BeginDisabled(!enabled);
    if (ui::checkbox("Use shared Horoscope cards", shared) && !action)
      action = HoroscopePageAction{.code = Code::SetSharedCards, .shared_cards = shared};
    ImGui::EndDisabled();
  }
  if (view.busy) settings_ui::draw_loading_spinner();
  if (!view.status.empty()) {
    ui::space(4);
    ui::notice_line(view.status, ui::Tone::Accent);
  }
  ui::space(10);
  // This comes before the catalog test, so the card backs can be chosen while no catalog is
  // loaded.
  if (page_view == 1) {
    draw_card_backs_list(view, action);
    return action;
  }
  if (!view.catalog) {
    ui::info_card("No Horoscope catalog", "Load the Horoscope catalog to edit settings.");
    return action;
  }
  draw_horoscope_reading_section(*view.catalog, settings, action);
  // Read after the reading section, which may have just changed deckId, so the card buttons match
  // the new deck in the same frame. "random" and an unknown id show no buttons.
  if (settings.deckId != "random")
    if (const auto* deck = find_deck(*view.catalog, settings.deckId)) {
      ui::space(10);
      const std::string title = fmt::format("{} card(s) in {}", deck->cards.size(), deck->nameTh);
      ui::section_card(title, std::nullopt, [&] {
        ui::space(8);
        draw_card_edit_buttons(*deck, enabled, action);
        draw_shared_layout_note();
      });
    }
  return action;
}

}  // namespace views::horoscope_editor
