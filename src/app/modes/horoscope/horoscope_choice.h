#pragma once
// The Horoscope card screen of the booth (phase Horoscope): the catalog state, the card round of
// the session's Event, and the taps (Continue at once, the others as the frame's requests).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/guest_choice.h"
#include "views/modes/horoscope/horoscope_choice.h"

namespace app {

// The Horoscope page's view: the catalog state and the card round of the session's Event (a round
// of another Event is dropped here, once the catalog is loaded).
views::guest_choice::HoroscopeChoiceView horoscope_choice_view(App& app);
// The screen's requests of one frame, carried out after it (the booth's `mode_requests`).
struct HoroscopeRequests final : ModeBoothRequests {
  bool load_horoscope_catalog = false;  // start the Horoscope catalog load
  // For the Horoscope area's card round: the birthday to store, the card tapped, a new round asked for.
  std::optional<std::string> use_birthday;
  std::optional<std::string> horoscope_card;
  bool shuffle_horoscope_round = false;

  bool run(App& app) const override;
};

// Continue goes to the Horoscope photo at once; the other taps become the frame's requests.
void apply_horoscope_action(App& app, const views::guest_choice::HoroscopeAction& action, HoroscopeRequests& out);
void draw_horoscope_card_screen(App& app, HoroscopeRequests& out);

}  // namespace app
