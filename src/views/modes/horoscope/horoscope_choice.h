#pragma once
// The guest's Horoscope card choice ("Choose a Horoscope card"): the catalog's load, the birthday,
// the round's cards and a new round; each returns the tap.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace views::guest_choice {

// ---- Horoscope card ("Choose a Horoscope card") ----
struct HoroscopeCardChoice {
  std::string id;
  std::string name;
  bool selected = false;
};
// The card round on show (a round of this Event).
struct HoroscopeRoundChoice {
  bool birth_date_enabled = false;
  bool birth_date_set = false;
  std::vector<HoroscopeCardChoice> offered;
  bool complete = false;  // a card is selected and, with birth dates on, the date is set
};
struct HoroscopeChoiceView {
  bool catalog_loaded = false;
  bool retry_offered = false;  // the catalog load failed: online, idle and a status to show
  std::string status;          // the Horoscope area's status line
  std::optional<HoroscopeRoundChoice> round;
};
struct RetryHoroscopeCatalog {};
struct UseBirthday {
  std::string date;  // "2000-" and the trimmed month and day typed
};
struct HoroscopeCardTapped {
  std::string id;
};
struct ContinueToHoroscopePhoto {};
struct ShuffleHoroscopeRound {};
using HoroscopeAction = std::variant<RetryHoroscopeCatalog, UseBirthday, HoroscopeCardTapped, ContinueToHoroscopePhoto,
                                     ShuffleHoroscopeRound>;
// `birthday_text` is the page's own field, edited in place.
std::optional<HoroscopeAction> draw_horoscope_choice(const HoroscopeChoiceView& view, std::string& birthday_text);

}  // namespace views::guest_choice
