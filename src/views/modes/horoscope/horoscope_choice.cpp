/*
 * Draws one frame of the card choice and hands back at most one action for the caller to carry
 * out; only the birthday text is edited in place. Until the catalog is loaded, the screen stops
 * after the title, the loading line, the retry and the status. After that the round opens its
 * steps in order: the birthday when enabled, then the cards, then the way on once the round is
 * complete. If two widgets report in one frame, the later assignment wins.
 */
#include "views/modes/horoscope/horoscope_choice.h"

#include <imgui.h>

#include <algorithm>

#include "base/textutil.h"
#include "ui/widgets.h"
#include "views/guest_widgets.h"

namespace views::guest_choice {

namespace {

// The card buttons of a round's offered cards; the tapped card's id.
std::optional<std::string> draw_horoscope_card_grid(const std::vector<HoroscopeCardChoice>& cards) {
  std::optional<std::string> tapped;
  for (const auto& card : cards) {
    // The card's id scopes its button, so cards that share a name remain separate widgets.
    ImGui::PushID(card.id.c_str());
    ui::Button b = card.selected ? ui::primary_button(card.name) : ui::button(card.name);
    b.min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40);
    if (ui::add(b).clicked) tapped = card.id;
    ImGui::PopID();
  }
  return tapped;
}

}  // namespace

std::optional<HoroscopeAction> draw_horoscope_choice(const HoroscopeChoiceView& view, std::string& birthday_text) {
  std::optional<HoroscopeAction> action;
  guest::centered_title("Choose a Horoscope card");
  if (!view.catalog_loaded) {
    ui::label("Loading card decks\u2026");
    if (view.retry_offered && ui::add_button("Retry card catalog").clicked) action = RetryHoroscopeCatalog{};
    if (!view.status.empty()) ui::label(view.status);
    return action;
  }
  if (const auto& round = view.round) {
    if (round->birth_date_enabled) {
      ui::label("Birthday month and day (MM-DD)");
      ui::text_field("##horoscope-birthday", birthday_text, "");
      // 2000 is a leap year, so a typed 02-29 still makes a real date.
      if (ui::add_button("Use birthday").clicked)
        action = UseBirthday{"2000-" + std::string(textutil::trim_ascii(birthday_text))};
    }
    // Without birthdays the cards show at once; with them they wait until the round holds a date.
    if (!round->birth_date_enabled || round->birth_date_set) {
      ui::begin_scroll_area(ImGui::GetID("horoscope-cards"), std::min(380.0f, ImGui::GetContentRegionAvail().y));
      if (auto card = draw_horoscope_card_grid(round->offered)) action = HoroscopeCardTapped{*card};
      ui::end_scroll_area();
    }
    if (round->complete && ui::add(ui::Button{.text = "Continue to Horoscope photo",
                                              .min_size = ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40)})
                               .clicked)
      action = ContinueToHoroscopePhoto{};
  }
  if (ui::add_button("Shuffle new card round").clicked) action = ShuffleHoroscopeRound{};
  if (!view.status.empty()) ui::label(view.status);
  return action;
}

}  // namespace views::guest_choice
