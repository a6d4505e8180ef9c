#pragma once
// The Horoscope settings page ("horoscope"): the shared-cards switch, the reading deck, language
// and birth-date question, the deck's cards with their layout editor buttons, and the card backs.
// The page edits the account's Horoscope settings in place and returns what the operator asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "horoscope/catalog.h"
#include "horoscope/settings.h"

namespace views::horoscope_editor {

struct HoroscopePageView {
  const horoscope::HoroscopeCatalog* catalog = nullptr;  // none until a sync delivered one
  const std::vector<horoscope::CardBack>* backs = nullptr;
  std::string_view selected_back_id;
  bool busy = false;    // the catalog sync or a card back choice runs
  bool online = false;  // the back end is reachable and this is not preview mode
  std::string_view status;
};

struct HoroscopePageAction {
  enum class Code { RefreshCatalog, SetSharedCards, SaveHoroscopeSettings, SelectCardBack, EditCard };
  Code code = Code::RefreshCatalog;
  bool shared_cards = false;  // SetSharedCards
  std::string back_id;        // SelectCardBack
  std::string deck_id;        // EditCard
  std::string card_id;        // EditCard
  bool operator==(const HoroscopePageAction&) const = default;
};

// The closed text of the deck list: "Random — all enabled decks", the deck's name, or "Select a deck".
std::string deck_closed_text(const horoscope::HoroscopeCatalog& catalog, std::string_view deck_id);
// "Edit card {n} · {name} · {character}", numbered from 1.
std::string edit_card_label(std::size_t number, const horoscope::Card& card);

std::optional<HoroscopePageAction> draw_horoscope_page(const HoroscopePageView& view,
                                                       horoscope::HoroscopeSettings& settings, std::uint8_t& page_view);

// The card bodies, for the page and its tests.
void draw_horoscope_reading_section(const horoscope::HoroscopeCatalog& catalog, horoscope::HoroscopeSettings& settings,
                                    std::optional<HoroscopePageAction>& action);
void draw_shared_layout_note();
void draw_card_edit_buttons(const horoscope::Deck& deck, bool enabled, std::optional<HoroscopePageAction>& action);
void draw_card_backs_list(const HoroscopePageView& view, std::optional<HoroscopePageAction>& action);
bool draw_card_back_row(const horoscope::CardBack& back, bool selected, bool responsive);
bool draw_refresh_catalog_button(bool enabled);

}  // namespace views::horoscope_editor
