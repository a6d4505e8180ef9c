#pragma once
// The Horoscope jobs and page over App: the catalog sync (with the shared-cards switch first when
// asked), the card back choice, the card layout load and save, what their messages change; the
// guest booth's card round (loaded, shuffled, changed and saved on the card screen); and the page
// "horoscope" with its card layout editor and card preview.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/guest_choice.h"
#include "app/modes/mode_context.h"

namespace app {

struct HoroscopeRequests;

// The copy of the signed-in session a Horoscope worker takes, when a job may start at all (online,
// not in preview mode, signed in with a usable session).
std::optional<session::AccountSession> horoscope_job_session(ModeReading ctx);

// Each starter does nothing (and sets no text) unless online, not in preview mode, signed in with
// a usable session and its slot (for a layout load: both layout slots) is empty.
void start_horoscope_settings_sync(App& app, std::optional<bool> shared_cards);
void start_card_back_selection(App& app, std::string back_id);
void start_card_layout_load(App& app, std::string deck_id, std::string card_id);
void start_card_layout_save(App& app);

void apply_horoscope_settings_message(App& app, WorkerResult<HoroscopeCatalogMessage> message);
void apply_card_back_message(App& app, WorkerResult<horoscope::CardBack> message);
void apply_card_layout_load_message(App& app, WorkerResult<CardLayoutLoaded> message);
void apply_card_layout_save_message(App& app, WorkerResult<horoscope_card::SharedCardLayout> message);

const horoscope::Deck* find_horoscope_deck(const horoscope::HoroscopeCatalog& catalog, std::string_view deck_id);
const horoscope::Card* find_horoscope_card(const horoscope::Deck& deck, std::string_view card_id);

// The guest card screen's round: the active round of the session's Event (loaded from the store),
// else a new one from the kept settings (the first enabled deck when the catalog refuses them),
// saved at once. Nothing without an account, a session or a catalog.
void ensure_horoscope_round(App& app);
// The card screen's requests: the birth date, the card tapped ("deck/card"), a new round.
void apply_horoscope_round_requests(App& app, const HoroscopeRequests& requests);
// The round's id for a card choice, and back.
std::string offered_card_key(const horoscope_session::OfferedCard& card);

// The editor's sample reading for a reading language.
std::string_view card_preview_sample(std::string_view language);
// The preview card (PNG bytes) of the open editor: budget, fitted sample, render.
horoscope::Result<std::vector<std::uint8_t>> render_card_preview_image(const App& app);
// "Editor preview" action: the texture, the status text.
void preview_card_text(App& app);

// The page "horoscope": the editor while one is open, else the settings page; carries out the action.
void run_horoscope_page(App& app);

}  // namespace app
