/*
 * Turns the Horoscope area's state into the card screen and the guest's tap into work. Each drawn
 * frame may ask for the catalog load, sets up the round, builds the view from it and passes at
 * most one action on. Taps that touch the round or the catalog only fill `out`, so the state the
 * view was built from stays unchanged until HoroscopeRequests::run.
 */
#include "app/modes/horoscope/horoscope_choice.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/modes/horoscope/jobs_horoscope.h"
#include "horoscope/horoscope_session.h"

namespace app {

namespace gc = views::guest_choice;

gc::HoroscopeChoiceView horoscope_choice_view(App& app) {
  HoroscopeArea& h = app.horoscope;
  gc::HoroscopeChoiceView view;
  view.catalog_loaded = h.horoscope_catalog.has_value();
  view.status = h.horoscope_status;
  if (!view.catalog_loaded) {
    // The exact complement of the automatic start in draw_horoscope_card_screen: that one needs an
    // empty status, Retry a non-empty one, so a failed load is not restarted every frame.
    view.retry_offered = app.account.backend_online && !h.horoscope_settings_rx && !h.horoscope_status.empty();
    return view;
  }
  // A round of another Event is never shown.
  const auto& b = app.booth;
  // Without a session the round is dropped too; testing that first keeps the Event comparison from
  // reading an empty session.
  if (h.horoscope_round && (!b.session || h.horoscope_round->eventId != b.session->config.event_id))
    h.horoscope_round.reset();
  if (const auto& round = h.horoscope_round) {
    gc::HoroscopeRoundChoice r;
    r.birth_date_enabled = round->birthDateEnabled;
    r.birth_date_set = !round->birthDate.empty();
    r.complete = horoscope_session::round_is_complete(*round);
    for (const auto& card : round->cards)
      r.offered.push_back({offered_card_key(card), card.nameTh, round->selectedCard == card});
    view.round = std::move(r);
  }
  return view;
}

void apply_horoscope_action(App& app, const gc::HoroscopeAction& action, HoroscopeRequests& out) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, gc::RetryHoroscopeCatalog>) {
          out.load_horoscope_catalog = true;
        } else if constexpr (std::is_same_v<A, gc::UseBirthday>) {
          out.use_birthday = a.date;
        } else if constexpr (std::is_same_v<A, gc::HoroscopeCardTapped>) {
          out.horoscope_card = a.id;
        } else if constexpr (std::is_same_v<A, gc::ContinueToHoroscopePhoto>) {
          // Leaves only the visitor; without a session the tap has no effect.
          if (!app.booth.session) return;
          auto ok = guest::choose_horoscope_card(*app.booth.session);
          set_status(app, ok ? "Take one Horoscope photo" : std::string(ok.error()));
        } else {
          // A new action type stops the build here instead of being taken for a shuffle.
          static_assert(std::is_same_v<A, gc::ShuffleHoroscopeRound>);
          out.shuffle_horoscope_round = true;
        }
      },
      action);
}

void draw_horoscope_card_screen(App& app, HoroscopeRequests& out) {
  BoothArea& b = app.booth;
  const HoroscopeArea& h = app.horoscope;
  // The catalog load starts by itself; after an error only the page's Retry starts it again.
  if (!h.horoscope_catalog && app.account.backend_online && !h.horoscope_settings_rx && h.horoscope_status.empty())
    out.load_horoscope_catalog = true;
  // Before the view is built, so a round set up here shows in this same frame.
  ensure_horoscope_round(app);
  if (auto action = gc::draw_horoscope_choice(horoscope_choice_view(app), b.birthday_text))
    apply_horoscope_action(app, *action, out);
}

}  // namespace app
