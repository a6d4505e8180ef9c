#pragma once
// The Horoscope routes of the fake back end. Installing it adds (overrides) on a FakeBackend:
//   GET  /api/horoscope/catalog?userId=   the catalog document (decks, back, layouts, globalEnabled)
//   PUT  /api/horoscope/catalog?userId=   {"globalEnabled": bool}: switches the shared cards
//   GET  /api/horoscope/backs?userId=     {"backs": [...], "selectedId": id}
//   PUT  /api/horoscope/backs?userId=     {"id": id}: {"back": the chosen back}; 404 for an unknown id
//   GET  /api/horoscope/cards/<deck>/<card>?userId=   the card's picture (JPEG, 600 × 900)
//   PUT  /api/horoscope/layout?userId=    {deckId, cardId, imageLayers, expectedVersion}: stores the
//        card's shared layout under a new version and answers {"layout": {...}}; an expectedVersion
//        other than the stored one (empty for a card without a shared layout) gets 409
//   POST /api/horoscope/reading           the reading request (body's userId the signed-in user):
//        {"tarot", "language", "reading", "signName"} for the requested card and language, the
//        reading a sample cut to maxCharacters, the sign that of the request's birthDate (no
//        signName without one, see sun_sign); `set_reading_reply` scripts it
// Every route wants the signed-in user's cookie and device token and a userId naming that user
// (401 / 403 otherwise). Faults go through FakeBackend::fault; `set_layout_reply` scripts the
// layout reply (a reply for another card, without a version …).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"

namespace fakes {

// The sun sign ("Aries" … "Pisces") of a birth date "YYYY-MM-DD" (only the month and day count),
// none for a text that is not such a date.
std::optional<std::string> sun_sign(const std::string& birth_date);

class FakeHoroscope {
 public:
  explicit FakeHoroscope(FakeBackend& backend);

  // The default catalog: "fortune-12" (12 cards with default layers), "tarot-major" (3 cards, one
  // with a shared layout at version "v1") and a disabled "retired" deck; globalEnabled true.
  static Json default_catalog();
  static Json default_backs();
  // One layer object as the catalog holds it.
  static Json layer(const std::string& id, const std::string& code, double x, double y, double w, double h,
                    double font_size = 40);

  void set_catalog(Json catalog);
  Json catalog() const;
  void set_backs(Json backs);
  Json backs() const;
  // Replaces the layout reply: given the request body, the reply body (status 200).
  void set_layout_reply(std::function<Json(const Json& body)> reply);
  int layout_saves() const;  // layout PUTs the route answered
  Json last_layout_body() const;
  // Replaces the reading reply: given the request body, the reply body (status 200).
  void set_reading_reply(std::function<Json(const Json& body)> reply);
  std::vector<Json> reading_requests() const;  // the bodies of every reading POST the route answered

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fakes
